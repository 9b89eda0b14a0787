#include "capture/screen_capture.h"

#include "capture/capture_host.h"
#include "capture/region_overlay.h"
#include "common/program_state.h"
#include "x11/active_window.h"
#include "platform/drawing_board.h"
#include "x11/screen_grabber.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace pixvane {

namespace {

bool realActiveWindow(WindowRect& rect) {
    const xcb_window_t window = GetForegroundWindow();
    return window != XCB_WINDOW_NONE && GetWindowRect(window, rect);
}

// Holds the busy flag for the length of a capture.
class BusyScope {
  public:
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }

  private:
    bool& m_flag;
};

}  // namespace

ScreenCapture::ScreenCapture(CaptureHost& host, ScreenGrabber& grabber, QObject* parent)
    : QObject(parent), m_host(host), m_grabber(grabber), m_activeWindow(realActiveWindow) {}

ScreenCapture::~ScreenCapture() = default;

void ScreenCapture::waitMilliseconds(int ms) {
    // Events keep flowing (other windows repaint what the main window
    // uncovered), but no user input starts anything meanwhile.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

RegionOverlay& ScreenCapture::ensureOverlay() {
    if (!m_overlay) {
        m_overlay = std::make_unique<RegionOverlay>(m_host.programState(), m_grabber.screenSize());
        connect(m_overlay.get(), &RegionOverlay::selected, this, &ScreenCapture::onRegionSelected);
        connect(m_overlay.get(), &RegionOverlay::cancelled, this, &ScreenCapture::onRegionCancelled);
    }
    return *m_overlay;
}

void ScreenCapture::destroyOverlay() {
    if (m_overlay) {
        m_overlay->releaseKeyboard();
        m_overlay->hide();
        // The overlay may be inside its own mouse handler right now.
        m_overlay.release()->deleteLater();
    }
}

void ScreenCapture::takeArea(const QRect& area) {
    DrawingBoard& board = m_host.viewerBoard();
    board.move(0, 0);
    board.resize(area.size());
    if (m_overlay && m_overlay->isVisible()) {
        board.copyFrom(m_overlay->board(), area.x(), area.y(), area.width(), area.height(), 0, 0);
        return;
    }
    QImage pixels;
    if (m_grabber.grab(area, pixels) && !pixels.isNull()) {
        board.setContent(pixels);
    }
}

void ScreenCapture::CaptureFullScreen() {
    BusyScope busy(m_busy);
    QWidget& window = m_host.hostWindow();
    // A minimised window is off the screen already; withdrawing and mapping it
    // again would only make the window manager restore it.
    const bool wasMinimised = window.isMinimized();
    if (!wasMinimised) {
        window.hide();
    }
    waitMilliseconds(kSettleMilliseconds);
    m_host.resetScrollPositions();
    takeArea(QRect(QPoint(0, 0), m_grabber.screenSize()));
    destroyOverlay();
    m_host.UpdateScrollRanges();
    QApplication::beep();
    if (!wasMinimised) {
        window.show();
    }
    FinishCapture();
}

void ScreenCapture::CaptureActiveWindow() {
    BusyScope busy(m_busy);
    WindowRect rect;
    waitMilliseconds(kSettleMilliseconds);
    m_host.resetScrollPositions();
    if (!m_activeWindow(rect) || rect.isEmpty()) {
        // No window is active: there is nothing to take, and the picture in
        // the viewer stays as it was.
        return;
    }
    m_host.viewerBoard().clear();
    takeArea(QRect(rect.left, rect.top, rect.width(), rect.height()));
    destroyOverlay();
    m_host.UpdateScrollRanges();
    QApplication::beep();
    FinishCapture();
}

void ScreenCapture::CaptureWindowBehind() {
    QWidget& window = m_host.hostWindow();
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    CaptureActiveWindow();
    window.setWindowState(window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    window.show();
}

void ScreenCapture::BeginRegionCapture() {
    m_host.resetScrollPositions();
    RegionOverlay& overlay = ensureOverlay();
    QImage screen;
    m_grabber.grab(QRect(QPoint(0, 0), m_grabber.screenSize()), screen);
    overlay.board().setBackgroundPicture(screen);
    overlay.show();
    overlay.raise();
    overlay.activateWindow();
    overlay.grabKeyboard();
    overlay.board().setCursor(Qt::CrossCursor);
}

void ScreenCapture::onRegionSelected() {
    ProgramState& s = m_host.programState();
    const int width = s.g_selRight - s.g_selLeft - 4;
    const int height = s.g_selBottom - s.g_selTop - 4;
    if (width <= 0 || height <= 0) {
        // Nothing is left inside the 2-pixel margin: a click, not a selection.
        onRegionCancelled();
        return;
    }
    RegionOverlay& overlay = *m_overlay;
    DrawingBoard& board = m_host.viewerBoard();
    board.move(0, 0);
    board.resize(width, height);
    board.clear();
    // From the frozen picture itself, so no trace of the rubber band comes along.
    overlay.board().clear();
    board.copyFrom(overlay.board(), s.g_selLeft + 2, s.g_selTop + 2, width, height, 0, 0);
    overlay.releaseKeyboard();
    overlay.hide();
    overlay.board().unsetCursor();
    m_host.UpdateScrollRanges();
    FinishCapture();
    destroyOverlay();
    QApplication::beep();
}

void ScreenCapture::onRegionCancelled() {
    if (!m_overlay) {
        return;
    }
    m_overlay->releaseKeyboard();
    m_overlay->hide();
    m_overlay->board().unsetCursor();
    m_host.hostWindow().show();
    destroyOverlay();
}

}  // namespace pixvane
