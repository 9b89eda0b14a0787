#include "capture/region_overlay.h"

#include "capture/selection_loupe.h"
#include "widgets/drawing_board.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace pixvane {

RegionOverlay::RegionOverlay(QSize screenSize, QScreen* monitor)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      m_monitor(monitor) {
    setObjectName(QStringLiteral("RegionOverlay"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (m_monitor != nullptr) {
        // Before the window is made: a Wayland window takes its first
        // frame's scale from the monitor it is made for, and asks to be full
        // screen there. Before the board is sized: the monitor decides how
        // many screen pixels an interface pixel holds.
        setScreen(m_monitor);
    }
    m_board = new DrawingBoard(this);
    m_board->setObjectName(QStringLiteral("画板1"));
    m_board->setDevicePixels(true);
    m_board->setPixelSize(screenSize);
    setGeometry(
        QRect(m_monitor != nullptr ? m_monitor->geometry().topLeft() : QPoint(0, 0), m_board->size()));
    m_board->setMouseTracking(true);
    m_board->installEventFilter(this);
    m_loupe = new SelectionLoupe(this);
    m_loupe->raise();
}

void RegionOverlay::showOverScreen() {
    if (m_monitor != nullptr) {
        // Desktops that place windows themselves still put a full-screen
        // one over the monitor it asks for.
        showFullScreen();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void RegionOverlay::nudge(int dx, int dy) {
    const QSize screen = m_board->pixelSize();
    // From where the pointer is, unless it still stands where the last nudge
    // put it: then from the pixel that nudge chose, which the pointer, moving
    // in interface pixels, may not be able to show.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const QPoint from = !m_warps.empty() && pointer == m_warps.back() ? m_pointer : m_board->pixelAt(pointer);
    const QPoint at = from + QPoint(dx, dy);
    const QPoint kept(std::clamp(at.x(), 0, screen.width() - 1), std::clamp(at.y(), 0, screen.height() - 1));
    const qreal ratio = m_board->pixelRatio();
    const QPoint landing(static_cast<int>(kept.x() / ratio), static_cast<int>(kept.y() / ratio));
    // Where the pointer cannot be moved by a program (Wayland), it stays:
    // the next nudge goes on from the nudged pixel while it stays there.
    const bool warps = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (warps) {
        QCursor::setPos(mapToGlobal(landing));
    }
    m_warps.push_back(warps && mapFromGlobal(QCursor::pos()) == landing ? landing : pointer);
    // The warp comes back as a move on a real display; handled here as well,
    // so the selection follows at once and without a display at all.
    onMoved(kept.x(), kept.y());
}

QPoint RegionOverlay::eventPixel(const QMouseEvent& event) {
    // A move the warps caused may come back after later nudges.
    const auto warp = std::find(m_warps.begin(), m_warps.end(), event.position().toPoint());
    if (warp != m_warps.end()) {
        m_warps.erase(m_warps.begin(), warp);  // the last one stays: a click there is at the nudged pixel
        return m_pointer;
    }
    m_warps.clear();
    return m_board->pixelAt(event.position());
}

bool RegionOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_board) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint at = eventPixel(*mouse);
                onLeftPressed(at.x(), at.y());
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = eventPixel(*mouse);
            onMoved(at.x(), at.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && m_selecting) {
                const QPoint at = eventPixel(*mouse);
                onLeftReleased(at.x(), at.y());
            } else if (mouse->button() == Qt::RightButton) {
                emit cancelled();
            }
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void RegionOverlay::keyPressEvent(QKeyEvent* event) {
    // These come here only where the desktop did not let them be held as
    // hotkeys; they then work while the overlay has the keyboard.
    const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
    switch (event->key()) {
        case Qt::Key_Escape:
            emit cancelled();
            return;
        case Qt::Key_Left:
            nudge(-step, 0);
            return;
        case Qt::Key_Right:
            nudge(step, 0);
            return;
        case Qt::Key_Up:
            nudge(0, -step);
            return;
        case Qt::Key_Down:
            nudge(0, step);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void RegionOverlay::onLeftPressed(int x, int y) {
    m_pointer = QPoint(x, y);
    m_selLeft = x;
    m_selTop = y;
    m_selecting = true;
}

void RegionOverlay::onMoved(int x, int y) {
    m_pointer = QPoint(x, y);
    std::optional<QSize> pictureSize;
    if (m_selecting) {
        m_selRight = x;
        m_selBottom = y;
        showSelection(QRect(QPoint(std::min(m_selLeft, x), std::min(m_selTop, y)),
                            QPoint(std::max(m_selLeft, x), std::max(m_selTop, y))));
        // The picture is what lies inside the outline's two-pixel margin.
        pictureSize =
            QSize(std::max(std::abs(x - m_selLeft) - 4, 0), std::max(std::abs(y - m_selTop) - 4, 0));
    }
    m_loupe->follow(m_board->backgroundPicture(), QPoint(x, y), m_board->pixelRatio(), pictureSize);
}

void RegionOverlay::showSelection(const QRect& outline) {
    const QImage& frozen = m_board->backgroundPicture();
    if (m_shaded.isNull() || m_shadedFrom != frozen.cacheKey()) {
        // Made once a selection starts: every move only copies.
        m_shadedFrom = frozen.cacheKey();
        m_shaded = frozen.copy();
        QPainter(&m_shaded).fillRect(m_shaded.rect(), kShade);
    }
    // Everything outside the selection shaded, the inside the frozen pixels
    // themselves, and a light and a dark ring in the margin: the selection
    // shows over any picture, a grey window's included.
    m_board->drawPicture(m_shaded, 0, 0);
    m_board->drawPicturePart(frozen, outline);
    m_board->drawRectangleOutline(outline.left(), outline.top(), outline.right(), outline.bottom(),
                                  kOuterRing);
    if (outline.width() > 2 && outline.height() > 2) {
        m_board->drawRectangleOutline(outline.left() + 1, outline.top() + 1, outline.right() - 1,
                                      outline.bottom() - 1, kInnerRing);
    }
}

void RegionOverlay::onLeftReleased(int x, int y) {
    m_selecting = false;
    // The release point, not the last move, is the second corner.
    if (x < m_selLeft) {
        m_selRight = m_selLeft;
        m_selLeft = x;
    } else {
        m_selRight = x;
    }
    if (y < m_selTop) {
        m_selBottom = m_selTop;
        m_selTop = y;
    } else {
        m_selBottom = y;
    }
    emit selected(QRect(m_selLeft, m_selTop, m_selRight - m_selLeft, m_selBottom - m_selTop));
}

}  // namespace pixvane
