#include "capture/screen_capture.h"

#include "capture/capture_host.h"
#include "capture/region_overlay.h"
#include "platform/dialogs.h"
#include "platform/drawing_board.h"
#include "platform/hotkey_source.h"
#include "platform/screen_source.h"
#include "settings/config/capture_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

namespace pixvane {

namespace {

// Holds the busy flag for the length of a capture.
class BusyScope {
  public:
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }

  private:
    bool& m_flag;
};

}  // namespace

ScreenCapture::ScreenCapture(CaptureHost& host, ScreenSource& screen, HotkeySource& hotkeys, QObject* parent)
    : QObject(parent), m_host(host), m_screen(screen), m_hotkeys(hotkeys) {
    connect(&m_hotkeys, &HotkeySource::pressed, this, &ScreenCapture::onHotkey);
}

ScreenCapture::~ScreenCapture() { destroyOverlay(); }

void ScreenCapture::waitMilliseconds(int ms) {
    // Events keep flowing (other windows repaint what the main window
    // uncovered), but no user input starts anything meanwhile.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

RegionOverlay& ScreenCapture::ensureOverlay() {
    if (!m_overlay) {
        m_overlay = std::make_unique<RegionOverlay>(m_screen.screenSize());
        connect(m_overlay.get(), &RegionOverlay::selected, this, &ScreenCapture::onRegionSelected);
        connect(m_overlay.get(), &RegionOverlay::cancelled, this, &ScreenCapture::onRegionCancelled);
    }
    return *m_overlay;
}

void ScreenCapture::destroyOverlay() {
    if (m_escapeHotkey != 0) {
        m_hotkeys.releaseHotkey(m_escapeHotkey);
        m_escapeHotkey = 0;
    }
    for (const NudgeKey& key : m_nudgeKeys) {
        m_hotkeys.releaseHotkey(key.identifier);
    }
    m_nudgeKeys.clear();
    if (m_overlay) {
        m_overlay->hide();
        // The overlay may be inside its own mouse handler right now.
        m_overlay.release()->deleteLater();
    }
}

void ScreenCapture::onHotkey(int identifier) {
    if (identifier == 0) {
        return;
    }
    if (identifier == m_escapeHotkey) {
        onRegionCancelled();
        return;
    }
    for (const NudgeKey& key : m_nudgeKeys) {
        if (key.identifier == identifier && m_overlay && m_overlay->isVisible()) {
            m_overlay->nudge(key.dx, key.dy);
            return;
        }
    }
}

bool ScreenCapture::takeArea(const QRect& area, QImage& picture) {
    if (m_overlay && m_overlay->isVisible()) {
        // The frozen picture itself, without the rubber band.
        m_overlay->board().clear();
        picture = m_overlay->board().content().copy(area);
        return true;
    }
    const GrabStatus status = m_screen.grab(area, picture);
    if (status != GrabStatus::Ok || picture.isNull()) {
        tellUnreadableScreen();
        return false;
    }
    return true;
}

bool ScreenCapture::takeIntoViewer(const QRect& area) {
    QImage picture;
    const bool taken = takeArea(area, picture);
    if (taken) {
        showPicture(picture);
    }
    destroyOverlay();
    if (taken) {
        m_host.UpdateScrollRanges();
        QApplication::beep();
    }
    return taken;
}

void ScreenCapture::showPicture(const QImage& picture) {
    DrawingBoard& board = m_host.viewerBoard();
    board.move(0, 0);
    board.setContent(picture);
    if (readCopyToClipboard(m_host.places())) {
        QGuiApplication::clipboard()->setImage(picture);
    }
}

int ScreenCapture::delayMilliseconds() const { return readCaptureDelaySeconds(m_host.places()) * 1000; }

void ScreenCapture::restoreHostWindow() {
    QWidget& window = m_host.hostWindow();
    window.setWindowState(window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    window.show();
    window.raise();
    window.activateWindow();
}

void ScreenCapture::tellUnreadableScreen() {
    const QString text = m_screen.screenSize().isEmpty() || m_screen.depth() == 24
                             ? QStringLiteral("无法读取屏幕的内容，图片没有改变。")
                             : QStringLiteral(
                                   "无法截图：屏幕的颜色深度是 %1 位，本程序只能读取 15、16、24 和 30 "
                                   "位的屏幕。图片没有改变。")
                                   .arg(m_screen.depth());
    restoreHostWindow();
    m_host.dialogs().information(&m_host.hostWindow(), QString(), text);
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
    waitMilliseconds(kSettleMilliseconds + delayMilliseconds());
    m_host.resetScrollPositions();
    if (!takeIntoViewer(QRect(QPoint(0, 0), m_screen.screenSize()))) {
        return;
    }
    if (!wasMinimised) {
        window.show();
    }
    FinishCapture();
}

void ScreenCapture::CaptureActiveWindow() {
    BusyScope busy(m_busy);
    waitMilliseconds(kSettleMilliseconds + delayMilliseconds());
    m_host.resetScrollPositions();
    const std::optional<QRect> rect = m_screen.activeWindowRect();
    if (!rect || rect->isEmpty()) {
        // No window is active: there is nothing to take, and the picture in
        // the viewer stays as it was.
        return;
    }
    if (!takeIntoViewer(*rect)) {
        return;
    }
    FinishCapture();
}

void ScreenCapture::CaptureWindowBehind() {
    QWidget& window = m_host.hostWindow();
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    CaptureActiveWindow();
    window.setWindowState(window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    window.show();
}

void ScreenCapture::BeginRegionCapture(RegionStart start) {
    // With a delay, the screen is frozen when it has passed (a menu opened
    // meanwhile is in the picture); a second press during a selection
    // freezes at once. The menu that started it is closing but may still be
    // on the X server's screen, over a window that has not yet drawn what it
    // covered.
    const int wait = delayMilliseconds() + (start == RegionStart::AfterMenu ? kSettleMilliseconds : 0);
    if (wait > 0 && !(m_overlay && m_overlay->isVisible())) {
        BusyScope busy(m_busy);
        waitMilliseconds(wait);
    }
    m_host.resetScrollPositions();
    // While the overlay is up this takes it too: a second press freezes the
    // overlay as it shows now.
    QImage screen;
    const GrabStatus status = m_screen.grab(QRect(QPoint(0, 0), m_screen.screenSize()), screen);
    if (status != GrabStatus::Ok || screen.isNull()) {
        destroyOverlay();
        tellUnreadableScreen();
        return;
    }
    RegionOverlay& overlay = ensureOverlay();
    overlay.board().setBackgroundPicture(screen);
    overlay.show();
    overlay.raise();
    overlay.activateWindow();
    // Escape cancels. Held as a hotkey rather than by taking the whole
    // keyboard, so the capture hotkeys keep working during a selection.
    if (m_escapeHotkey == 0) {
        m_escapeHotkey = m_hotkeys.registerHotkey(Qt::Key_Escape);
    }
    if (m_nudgeKeys.empty()) {
        const struct {
            Qt::Key key;
            int dx, dy;
        } arrows[] = {
            {Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};
        for (const auto& arrow : arrows) {
            for (const int step : {1, 10}) {
                const int identifier = m_hotkeys.registerHotkey(
                    arrow.key, step == 1 ? Qt::NoModifier : Qt::KeyboardModifiers(Qt::ShiftModifier));
                if (identifier != 0) {
                    m_nudgeKeys.push_back({identifier, arrow.dx * step, arrow.dy * step});
                }
            }
        }
    }
    overlay.board().setCursor(Qt::CrossCursor);
}

void ScreenCapture::onRegionSelected(QRect rectangle) {
    // Two pixels on every side hold the rubber band's outline.
    const int width = rectangle.width() - 4;
    const int height = rectangle.height() - 4;
    if (width <= 0 || height <= 0) {
        // Nothing is left inside the margin: a click, not a selection.
        onRegionCancelled();
        return;
    }
    RegionOverlay& overlay = *m_overlay;
    overlay.board().clear();
    showPicture(overlay.board().content().copy(rectangle.x() + 2, rectangle.y() + 2, width, height));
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
    m_overlay->hide();
    m_overlay->board().unsetCursor();
    m_host.hostWindow().show();
    destroyOverlay();
}

}  // namespace pixvane
