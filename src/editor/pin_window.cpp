#include "editor/pin_window.h"

#include "bridge/picture_image.h"
#include "files/picture_saver.h"
#include "platform/clipboard.h"

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QErrorMessage>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace pixvane {

namespace {

constexpr double kLeastZoom = 0.1;
constexpr double kMostZoom = 8;
constexpr double kZoomStep = 1.25;

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// How the program asks something: Qt's standard dialogs (the message boxes,
// the file, text and colour dialogs all come from there).
bool isQuestion(const QWindow& window) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto widget = std::find_if(windows.begin(), windows.end(), [&](const QWidget* candidate) {
        return candidate->windowHandle() == &window;
    });
    if (widget == windows.end()) {
        return false;
    }
    const QWidget* asking = *widget;
    return qobject_cast<const QMessageBox*>(asking) != nullptr ||
           qobject_cast<const QInputDialog*>(asking) != nullptr ||
           qobject_cast<const QFileDialog*>(asking) != nullptr ||
           qobject_cast<const QColorDialog*>(asking) != nullptr ||
           qobject_cast<const QFontDialog*>(asking) != nullptr ||
           qobject_cast<const QProgressDialog*>(asking) != nullptr ||
           qobject_cast<const QErrorMessage*>(asking) != nullptr;
}

// The picture as the painter scales it span by span: other formats it would
// convert whole at every paint.
QImage paintable(const QImage& picture) {
    switch (picture.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return picture;
        default:
            return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                     : QImage::Format_RGB32);
    }
}

}  // namespace

PinWindow::PinWindow(const QImage& picture, Dialogs& dialogs, Clipboard& clipboard,
                     const ProgramPlaces& places)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(picture),
      m_shown(paintable(picture)),
      m_dialogs(dialogs),
      m_clipboard(clipboard),
      m_places(places) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("钉在桌面"));
    setCursor(Qt::SizeAllCursor);
    fitToScreen();
}

void PinWindow::showAt(QPoint topLeft) {
    QScreen* there = QGuiApplication::screenAt(topLeft);
    if (there == nullptr) {
        there = QGuiApplication::primaryScreen();
    }
    if (there != nullptr) {
        // Before the window is made: its scale and its size limit are that
        // screen's.
        setScreen(there);
    }
    fitToScreen();
    if (there != nullptr) {
        const QRect desk = there->geometry();
        topLeft.setX(std::clamp(topLeft.x(), desk.left(), desk.left() + desk.width() - width()));
        topLeft.setY(std::clamp(topLeft.y(), desk.top(), desk.top() + desk.height() - height()));
    }
    move(topLeft);
    show();
}

double PinWindow::ratio() const {
    return screen() != nullptr ? screen()->devicePixelRatio() : devicePixelRatioF();
}

void PinWindow::fitToScreen() {
    const QSizeF pixels = QSizeF(m_picture.size()) / ratio();
    const QSize desk = screen() != nullptr ? screen()->geometry().size() : pixels.toSize();
    m_zoom = std::min({1.0, desk.width() / pixels.width(), desk.height() / pixels.height()});
    m_offset = QPointF(0, 0);
    const QSizeF size = pixels * m_zoom;
    setFixedSize(std::clamp(static_cast<int>(std::lround(size.width())), 1, desk.width()),
                 std::clamp(static_cast<int>(std::lround(size.height())), 1, desk.height()));
    update();
}

void PinWindow::zoomAround(double zoom, QPointF pointer) {
    const double least = std::min(kLeastZoom, m_zoom);  // a fitted picture may start below it
    const double zoomed = std::clamp(zoom, least, kMostZoom);
    if (zoomed == m_zoom) {
        return;
    }
    const double r = ratio();
    // The picture point under the pointer, which is to stay there: the
    // middle of the screen pixel it is on, whose picture pixel then stays.
    pointer += QPointF(0.5, 0.5) / r;
    const QPointF held = m_offset + pointer * r / m_zoom;
    m_zoom = zoomed;
    const QSizeF whole = QSizeF(m_picture.size()) * m_zoom / r;
    const QRectF desk = screen() != nullptr ? QRectF(screen()->geometry()) : QRectF(QPointF(pos()), whole);
    QRect window;
    QPointF offset;
    if (!onWayland()) {
        // The whole zoomed picture around the pointer, of which the window
        // shows what lies on the screen.
        const QRectF placed(QPointF(pos()) + pointer - held * m_zoom / r, whole);
        const QRectF shown = placed.intersected(desk);
        const QPoint corner(static_cast<int>(std::lround(shown.left())),
                            static_cast<int>(std::lround(shown.top())));
        window =
            QRect(corner, QSize(std::max(1, static_cast<int>(std::lround(shown.right())) - corner.x()),
                                std::max(1, static_cast<int>(std::lround(shown.bottom())) - corner.y())));
        offset = (QPointF(corner) - placed.topLeft()) * r / m_zoom;
    } else {
        // Where the desktop alone places windows, the window stays where it
        // is and grows from its corner as the desktop keeps it.
        window = QRect(pos(), whole.boundedTo(desk.size()).toSize().expandedTo(QSize(1, 1)));
        offset = held - pointer * r / m_zoom;
    }
    // Within the picture, but for less than a point: the window's corner is
    // a whole point, the picture point held under the pointer exact.
    const double point = r / m_zoom;
    const QSizeF beyond = QSizeF(m_picture.size()) - QSizeF(window.size()) * point;
    m_offset = QPointF(std::clamp(offset.x(), -point, std::max(0.0, beyond.width()) + point),
                       std::clamp(offset.y(), -point, std::max(0.0, beyond.height()) + point));
    setFixedSize(window.size());
    move(window.topLeft());
    update();
}

void PinWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF asked(event->rect());
    // Only the part of the picture this paint shows, scaled as drawn: never
    // the whole picture at the zoom, which may be far larger than memory.
    const double perPoint = ratio() / m_zoom;  // picture pixels a window point
    const QRectF source = QRectF(m_offset + asked.topLeft() * perPoint, asked.size() * perPoint)
                              .intersected(QRectF(m_shown.rect()));
    const QRectF target((source.topLeft() - m_offset) / perPoint, source.size() / perPoint);
    // Every pixel is painted here (the window is opaque): a rounded window
    // may reach a point past the picture, and a picture with transparency
    // is shown on black.
    painter.fillRect(event->rect(), Qt::black);
    if (!source.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1);
        painter.drawImage(target, m_shown, source);
    }
}

bool PinWindow::eventFilter(QObject* watched, QEvent* event) {
    // Qt tells the window, not the widget, whenever a modal window that
    // concerns it opens or closes.
    if (watched == windowHandle() &&
        (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)) {
        followModalWindows();
    }
    return QWidget::eventFilter(watched, event);
}

void PinWindow::showEvent(QShowEvent* event) {
    if (QWindow* window = windowHandle()) {
        window->removeEventFilter(this);
        window->installEventFilter(this);
    }
    // Before the window is mapped: it must not start out blocked.
    followModalWindows();
    QWidget::showEvent(event);
}

void PinWindow::followModalWindows() {
    QWindow* own = windowHandle();
    if (own == nullptr || m_following) {
        return;
    }
    // Following a window below re-enters through Qt's blocked events.
    m_following = true;
    QWindow* top = QGuiApplication::modalWindow();
    // The pin's own dialogs (its "另存为") belong to it already.
    const bool ours = top != nullptr && (top == own || own->isAncestorOf(top, QWindow::IncludeTransients));
    const bool asked = top != nullptr && top != own && isQuestion(*top);
    if (!asked && !ours) {
        // Qt lets input through to the windows that belong to the topmost
        // modal one. Only inside the program: a plain window (not a dialog)
        // is no transient of anything for the desktop.
        if (m_follows != top) {
            if (m_follows != nullptr) {
                disconnect(m_follows, nullptr, this, nullptr);
            }
            m_follows = top;
            own->setTransientParent(top);
            if (top != nullptr) {
                // Gone, it links the pin to the modal window under it no
                // more: that one is followed at once, before any input.
                // Closed but kept, it still does; the next is followed once
                // Qt has let go of it.
                connect(top, &QObject::destroyed, this, &PinWindow::followModalWindows);
                connect(top, &QWindow::visibleChanged, this, [this](bool visible) {
                    if (!visible) {
                        QTimer::singleShot(0, this, &PinWindow::followModalWindows);
                    }
                });
            }
        }
    }
    m_following = false;
    // A question waits for its answer above every window of the program.
    setOnTop(!asked);
}

void PinWindow::setOnTop(bool onTop) {
    if (m_onTop == onTop) {
        return;
    }
    m_onTop = onTop;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // Only the window system is told: a widget given new flags would be made
    // anew, hidden.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle()) {
        window->setFlags(flags);
    }
    if (onTop) {
        raise();
    }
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
        zoomAround(m_zoom * std::pow(kZoomStep, notches), event->position());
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
