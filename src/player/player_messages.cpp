#include "player/player_messages.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>

namespace pixvane {

namespace {

// Room in the title bar for the window manager's buttons and margins.
constexpr int kTitleBarExtra = 160;
constexpr int kMinimumBoxWidth = 300;

// A short text makes a narrow box, whose title the window manager cuts to a
// letter or two. The box is made wide enough for its title, or for the
// program's name that stands in for an empty one.
void makeTitleReadable(QMessageBox& box, const QString& title) {
    const QString shown = title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
    const int width =
        std::max(kMinimumBoxWidth, QFontMetrics(box.font()).horizontalAdvance(shown) + kTitleBarExtra);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

}  // namespace

void QtPlayerMessages::show(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) {
    const QMessageBox::Icon qtIcon = icon == MessageIcon::Critical  ? QMessageBox::Critical
                                     : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                    : QMessageBox::Information;
    // A window that is not shown (the player refused its file) is no place
    // to open over: the box goes to the middle of the screen the pointer is
    // on, where the user is looking.
    const bool overParent = parent != nullptr && parent->isVisible();
    QMessageBox box(qtIcon, title, text, QMessageBox::Ok, overParent ? parent : nullptr);
    makeTitleReadable(box, title);
    if (!overParent) {
        if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
            box.adjustSize();
            box.move(screen->availableGeometry().center() - box.rect().center());
        }
    }
    // Some desktops (Wayland ones) leave the keyboard with the player's
    // window when the box opens over it: asked for, so that Enter answers it.
    QTimer::singleShot(0, &box, [&box] { box.activateWindow(); });
    box.exec();
}

}  // namespace pixvane
