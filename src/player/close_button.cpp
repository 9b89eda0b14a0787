#include "player/close_button.h"

#include <QPainter>
#include <QPen>

namespace pixvane {

CloseButton::CloseButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("关闭"));
}

QSize CloseButton::sizeHint() const { return {18, 18}; }

void CloseButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CloseButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isDown() || m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? QColor(0x90, 0x10, 0x10) : QColor(0xC8, 0x30, 0x30));
        painter.drawRoundedRect(box, 2, 2);
    }
    QPen pen(m_hovered || isDown() ? Qt::white : palette().color(QPalette::WindowText), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF cross = box.adjusted(4, 4, -4, -4);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

}  // namespace pixvane
