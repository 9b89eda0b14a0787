#include "player/player_messages.h"

#include <QMessageBox>

namespace pixvane {

void QtPlayerMessages::show(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) {
    const QMessageBox::Icon qtIcon = icon == MessageIcon::Critical  ? QMessageBox::Critical
                                     : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                    : QMessageBox::Information;
    QMessageBox box(qtIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace pixvane
