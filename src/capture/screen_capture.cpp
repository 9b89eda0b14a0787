#include "capture/screen_capture.h"

#include "capture/capture_host.h"
#include "capture/region_overlay.h"
#include "platform/hotkey_source.h"
#include "platform/screen_source.h"
#include "settings/config/capture_settings.h"
#include "widgets/drawing_board.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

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

void ScreenCapture::showOverlays(const QImage& screen) {
    std::vector<ScreenPart> parts = m_screen.monitorParts();
    const bool whole = parts.empty();
    if (whole) {
        parts.push_back(ScreenPart{QRect(QPoint(0, 0), screen.size()), QString()});
    }
    if (m_overlays.size() != parts.size()) {
        destroyOverlay();
    }
    m_frozen = screen;
    m_overlayOrigins.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        m_overlayOrigins.push_back(parts[i].pixels.topLeft());
        if (m_overlays.size() == i) {
            QScreen* monitor = whole ? nullptr : monitorNamed(parts[i].monitor, i);
            auto overlay = std::make_unique<RegionOverlay>(parts[i].pixels.size(), monitor);
            connect(overlay.get(), &RegionOverlay::selected, this,
                    [this, i](QRect rectangle) { onRegionSelected(i, rectangle); });
            connect(overlay.get(), &RegionOverlay::cancelled, this, &ScreenCapture::onRegionCancelled);
            m_overlays.push_back(std::move(overlay));
        }
        RegionOverlay& overlay = *m_overlays[i];
        overlay.board().setBackgroundPicture(whole ? screen : screen.copy(parts[i].pixels));
        overlay.showOverScreen();
        overlay.board().setCursor(Qt::CrossCursor);
    }
}

QScreen* ScreenCapture::monitorNamed(const QString& name, std::size_t index) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen->name() == name) {
            return screen;
        }
    }
    // Names differ between the desktop and Qt on some desktops; the order does not.
    return index < static_cast<std::size_t>(screens.size()) ? screens[static_cast<qsizetype>(index)]
                                                            : QGuiApplication::primaryScreen();
}

void ScreenCapture::releaseSelectionKeys() {
    if (m_escapeHotkey != 0) {
        m_hotkeys.releaseHotkey(m_escapeHotkey);
        m_escapeHotkey = 0;
    }
    for (const NudgeKey& key : m_nudgeKeys) {
        m_hotkeys.releaseHotkey(key.identifier);
    }
    m_nudgeKeys.clear();
}

void ScreenCapture::destroyOverlay() {
    releaseSelectionKeys();
    for (std::unique_ptr<RegionOverlay>& overlay : m_overlays) {
        overlay->hide();
        // The overlay may be inside its own mouse handler right now.
        overlay.release()->deleteLater();
    }
    m_overlays.clear();
    m_frozen = QImage();
}

bool ScreenCapture::overlayShown() const {
    return std::any_of(m_overlays.begin(), m_overlays.end(),
                       [](const std::unique_ptr<RegionOverlay>& overlay) { return overlay->isVisible(); });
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
        if (key.identifier == identifier && overlayShown()) {
            m_overlays.front()->nudge(key.dx, key.dy);
            return;
        }
    }
}

QImage ScreenCapture::takeArea(const QRect& area) {
    if (overlayShown()) {
        // The frozen picture itself, without the rubber band.
        return m_frozen.copy(area);
    }
    QImage picture;
    if (m_screen.grab(area, picture) != GrabStatus::Ok) {
        return QImage();
    }
    return picture;
}

QImage ScreenCapture::takeScreen() {
    if (overlayShown()) {
        return m_frozen;
    }
    QImage picture;
    if (m_screen.grabScreen(picture) != GrabStatus::Ok) {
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
    const QImage picture = takeScreen();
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
    const ActiveWindowLookup window = m_screen.activeWindow();
    if (!window.unavailable.isEmpty()) {
        destroyOverlay();
        emit failed(window.unavailable);
        return;
    }
    QImage picture = window.picture;
    if (picture.isNull()) {
        if (!window.rectangle || window.rectangle->isEmpty()) {
            // No window is active: there is nothing to take.
            emit noActiveWindow();
            return;
        }
        picture = takeArea(*window.rectangle);
        if (picture.isNull()) {
            destroyOverlay();
            emit failed(unreadableScreenText());
            return;
        }
    }
    destroyOverlay();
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
    if (wait > 0 && !overlayShown()) {
        BusyScope busy(m_busy);
        waitMilliseconds(wait);
    }
    emit regionCaptureStarted();
    // While the overlay is up this takes it too: a second press freezes the
    // overlay as it shows now.
    QImage screen;
    if (m_screen.grabScreen(screen) != GrabStatus::Ok) {
        destroyOverlay();
        emit failed(unreadableScreenText());
        return;
    }
    showOverlays(screen);
    holdSelectionKeys();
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

void ScreenCapture::onRegionSelected(std::size_t overlay, QRect rectangle) {
    // Two pixels on every side hold the rubber band's outline.
    const int width = rectangle.width() - 4;
    const int height = rectangle.height() - 4;
    if (width <= 0 || height <= 0) {
        // Nothing is left inside the margin: a click, not a selection.
        onRegionCancelled();
        return;
    }
    // Cut from the frozen screen itself, not read back from the overlay.
    const QPoint origin = m_overlayOrigins[overlay];
    const QImage picture =
        m_frozen.copy(origin.x() + rectangle.x() + 2, origin.y() + rectangle.y() + 2, width, height);
    // Where those pixels were shown: the board counts in screen pixels.
    const DrawingBoard& board = m_overlays[overlay]->board();
    const qreal ratio = board.pixelRatio();
    const QRect place(board.mapToGlobal(QPointF(rectangle.x() + 2, rectangle.y() + 2) / ratio).toPoint(),
                      (QSizeF(width, height) / ratio).toSize());
    for (const std::unique_ptr<RegionOverlay>& shown : m_overlays) {
        shown->hide();
        shown->board().unsetCursor();
    }
    // The selection's keys go before its picture goes on: the editor the
    // picture may open in has the keyboard to itself, without the Esc and
    // arrow keys the selection took from the whole desktop.
    releaseSelectionKeys();
    emit captured(picture, CaptureKind::Region, place);
    destroyOverlay();
    QApplication::beep();
}

void ScreenCapture::onRegionCancelled() {
    if (m_overlays.empty()) {
        return;
    }
    for (const std::unique_ptr<RegionOverlay>& overlay : m_overlays) {
        overlay->hide();
        overlay->board().unsetCursor();
    }
    m_host.comeBack();
    destroyOverlay();
    emit cancelled();
}

}  // namespace pixvane
