#include "capture/screen_capture.h"

#include "capture/capture_host.h"
#include "capture/region_overlay.h"
#include "platform/drawing_board.h"
#include "platform/hotkey_source.h"
#include "platform/screen_source.h"
#include "settings/config/capture_settings.h"

#include <QApplication>
#include <QEventLoop>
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

ScreenCapture::ScreenCapture(CaptureHost& host, ScreenSource& screen, HotkeySource& hotkeys,
                             ProgramPlaces places, QObject* parent)
    : QObject(parent), m_host(host), m_screen(screen), m_hotkeys(hotkeys), m_places(std::move(places)) {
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

QImage ScreenCapture::takeArea(const QRect& area) {
    if (m_overlay && m_overlay->isVisible()) {
        // The frozen picture itself, without the rubber band.
        m_overlay->board().clear();
        return m_overlay->board().content().copy(area);
    }
    QImage picture;
    if (m_screen.grab(area, picture) != GrabStatus::Ok) {
        return QImage();
    }
    return picture;
}

int ScreenCapture::delayMilliseconds() const { return readCaptureDelaySeconds(m_places) * 1000; }

QString ScreenCapture::unreadableScreenText() const {
    return m_screen.screenSize().isEmpty() || m_screen.depth() == 24
               ? QStringLiteral("无法读取屏幕的内容，图片没有改变。")
               : QStringLiteral(
                     "无法截图：屏幕的颜色深度是 %1 位，本程序只能读取 15、16、24 和 30 "
                     "位的屏幕。图片没有改变。")
                     .arg(m_screen.depth());
}

void ScreenCapture::CaptureFullScreen(Settle settle) {
    BusyScope busy(m_busy);
    const bool steppedAside = m_host.stepAside();
    if (settle == Settle::Always) {
        waitMilliseconds(kSettleMilliseconds + delayMilliseconds());
    } else if (steppedAside) {
        waitMilliseconds(kSettleMilliseconds);
    }
    const QImage picture = takeArea(QRect(QPoint(0, 0), m_screen.screenSize()));
    if (picture.isNull()) {
        destroyOverlay();
        m_host.comeBack();
        emit failed(unreadableScreenText());
        return;
    }
    destroyOverlay();
    QApplication::beep();
    m_host.comeBack();
    emit captured(picture, CaptureKind::FullScreen);
}

void ScreenCapture::CaptureActiveWindow(Settle settle) {
    BusyScope busy(m_busy);
    if (settle == Settle::Always) {
        waitMilliseconds(kSettleMilliseconds + delayMilliseconds());
    }
    const std::optional<QRect> rect = m_screen.activeWindowRect();
    if (!rect || rect->isEmpty()) {
        // No window is active: there is nothing to take.
        emit noActiveWindow();
        return;
    }
    const QImage picture = takeArea(*rect);
    destroyOverlay();
    if (picture.isNull()) {
        emit failed(unreadableScreenText());
        return;
    }
    QApplication::beep();
    emit captured(picture, CaptureKind::ActiveWindow);
}

void ScreenCapture::BeginRegionCapture(RegionStart start) {
    // With a delay, the screen is frozen when it has passed (a menu opened
    // meanwhile is in the picture); a second press during a selection
    // freezes at once. The menu that started it is closing but may still be
    // on the X server's screen, over a window that has not yet drawn what it
    // covered.
    const int wait = start == RegionStart::FromOutside
                         ? 0
                         : delayMilliseconds() + (start == RegionStart::AfterMenu ? kSettleMilliseconds : 0);
    if (wait > 0 && !(m_overlay && m_overlay->isVisible())) {
        BusyScope busy(m_busy);
        waitMilliseconds(wait);
    }
    emit regionCaptureStarted();
    // While the overlay is up this takes it too: a second press freezes the
    // overlay as it shows now.
    QImage screen;
    if (m_screen.grab(QRect(QPoint(0, 0), m_screen.screenSize()), screen) != GrabStatus::Ok) {
        destroyOverlay();
        emit failed(unreadableScreenText());
        return;
    }
    RegionOverlay& overlay = ensureOverlay();
    overlay.board().setBackgroundPicture(screen);
    overlay.show();
    overlay.raise();
    overlay.activateWindow();
    holdSelectionKeys();
    overlay.board().setCursor(Qt::CrossCursor);
}

void ScreenCapture::holdSelectionKeys() {
    // Escape cancels. Held as a hotkey rather than by taking the whole
    // keyboard, so the capture hotkeys keep working during a selection.
    if (m_escapeHotkey == 0) {
        m_escapeHotkey = m_hotkeys.registerHotkey(Qt::Key_Escape);
    }
    if (!m_nudgeKeys.empty()) {
        return;
    }
    const struct {
        Qt::Key key;
        int dx, dy;
    } arrows[] = {{Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};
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
    const QImage picture =
        overlay.board().content().copy(rectangle.x() + 2, rectangle.y() + 2, width, height);
    overlay.hide();
    overlay.board().unsetCursor();
    emit captured(picture, CaptureKind::Region);
    destroyOverlay();
    QApplication::beep();
}

void ScreenCapture::onRegionCancelled() {
    if (!m_overlay) {
        return;
    }
    m_overlay->hide();
    m_overlay->board().unsetCursor();
    m_host.comeBack();
    destroyOverlay();
    emit cancelled();
}

}  // namespace pixvane
