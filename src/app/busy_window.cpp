#include "app/busy_window.h"

#include <QLabel>

namespace pixvane {

BusyWindow::BusyWindow(QWidget* owner) : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("BusyWindow"));
    // A single space: an empty title makes some window managers show the
    // program's name instead.
    setWindowTitle(QStringLiteral(" "));
    setFixedSize(209, 68);
    m_text = new QLabel(QStringLiteral("录象文件处理中请稍侯..."), this);
    m_text->setObjectName(QStringLiteral("标签1"));
    m_text->setGeometry(35, 27, 139, 14);
}

}  // namespace pixvane
