#include "editor/pin_window.h"

#include "bridge/picture_image.h"
#include "files/picture_saver.h"
#include "platform/clipboard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace pixvane {

namespace {

constexpr double kLeastZoom = 0.1;
constexpr double kMostZoom = 8;
constexpr double kZoomStep = 1.25;

}  // namespace

PinWindow::PinWindow(const QImage& picture, Dialogs& dialogs, Clipboard& clipboard,
                     const ProgramPlaces& places)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(picture),
      m_dialogs(dialogs),
      m_clipboard(clipboard),
      m_places(places) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("钉在桌面"));
    setCursor(Qt::SizeAllCursor);
    applyZoom(1);
}

void PinWindow::showAt(QPoint /*topLeft*/) { show(); }

void PinWindow::applyZoom(double zoom) {
    m_zoom = std::clamp(zoom, kLeastZoom, kMostZoom);
    // At zoom 1 a picture pixel is a screen pixel.
    const double ratio = devicePixelRatioF();
    const QSizeF size = QSizeF(m_picture.size()) * m_zoom / ratio;
    setFixedSize(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
    update();
}

void PinWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1);
    painter.drawImage(rect(), m_picture);
}

void PinWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_grab = event->globalPosition().toPoint() - frameGeometry().topLeft();
        m_pressedAt = event->globalPosition().toPoint();
        m_drag = Drag::Pressed;
    }
}

void PinWindow::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) == 0 || m_drag == Drag::None || m_drag == Drag::ByDesktop) {
        return;
    }
    const QPoint at = event->globalPosition().toPoint();
    if (m_drag == Drag::Pressed) {
        // Only once the pointer really moves: a click and a double-click
        // stay ours, where the desktop's move would take the release.
        if ((at - m_pressedAt).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        // Where a program cannot place its own windows (Wayland) only the
        // desktop moves them; elsewhere we follow the pointer ourselves.
        QWindow* window = windowHandle();
        m_drag = window != nullptr && window->startSystemMove() ? Drag::ByDesktop : Drag::Ourselves;
        if (m_drag == Drag::ByDesktop) {
            return;
        }
    }
    move(at - m_grab);
}

void PinWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_drag = Drag::None;
    }
}

void PinWindow::mouseDoubleClickEvent(QMouseEvent* /*event*/) { close(); }

void PinWindow::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0) {
        double zoom = m_zoom;
        for (int i = 0; i < std::abs(notches); ++i) {
            zoom = notches > 0 ? zoom * kZoomStep : zoom / kZoomStep;
        }
        applyZoom(zoom);
    }
    event->accept();
}

void PinWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制"), this, [this] { m_clipboard.putPicture(m_picture); });
    menu.addAction(QStringLiteral("另存为"), this,
                   [this] { SavePicture(m_picture, m_dialogs, this, m_places); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("关闭"), this, &QWidget::close);
    menu.exec(event->globalPos());
}

}  // namespace pixvane
