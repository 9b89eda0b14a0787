#pragma once

#include "common/program_places.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QScreen;

namespace pixvane {

class CaptureHost;
class HotkeySource;
class RegionOverlay;
class ScreenSource;

// Which of the captures took a picture.
enum class CaptureKind { FullScreen, ActiveWindow, Region };

// The three still captures. They read the screen and report the picture;
// what becomes of it (the viewer, automatic saving, the clipboard) is the
// receiver's business.
class ScreenCapture : public QObject {
    Q_OBJECT
  public:
    ScreenCapture(CaptureHost& host, ScreenSource& screen, HotkeySource& hotkeys, ProgramPlaces places,
                  QObject* parent = nullptr);
    ~ScreenCapture() override;

    // Whether a capture first waits for the screen to settle and for the
    // delay the advanced settings ask for. The keys, menus and buttons always
    // do; a command from outside has a delay of its own and waits only for
    // a window that has stepped aside.
    enum class Settle { Always, OnlyAfterSteppingAside };
    void CaptureFullScreen(Settle settle = Settle::Always);
    // The active window's outer rectangle; nothing happens when no window is
    // active.
    void CaptureActiveWindow(Settle settle = Settle::Always);
    // From a menu, the screen is frozen once the menu has gone from it and
    // the windows under it have drawn themselves again; from outside, at
    // once, without the set delay.
    enum class RegionStart { AtOnce, AfterMenu, FromOutside };
    void BeginRegionCapture(RegionStart start = RegionStart::AtOnce);

    // True during a capture's wait, while nothing else may start.
    bool isBusy() const { return m_busy; }
    // The overlay over the (first) monitor during a region selection.
    RegionOverlay* overlay() const { return m_overlays.empty() ? nullptr : m_overlays.front().get(); }
    // One per monitor where the desktop shows a window over one monitor only.
    const std::vector<std::unique_ptr<RegionOverlay>>& overlays() const { return m_overlays; }
    void destroyOverlay();
    // Ends a region selection as Escape does; nothing when none is on.
    void cancelRegionSelection() { onRegionCancelled(); }

    static constexpr int kSettleMilliseconds = 300;

  signals:
    // A region's picture arrives while the overlay is hidden but not yet
    // gone, with the place it was on the desktop (in the desktop's
    // coordinates); the others once the host has come back, with no place.
    void captured(const QImage& picture, CaptureKind how, QRect place = QRect());
    // The screen could not be read; `reason` is for the user.
    void failed(const QString& reason);
    // A region selection is about to freeze the screen.
    void regionCaptureStarted();
    // The user ended a region selection without a picture.
    void cancelled();
    // A window capture found no window active; nothing was taken.
    void noActiveWindow();

  private:
    // Gives back the Esc and arrow keys a selection took from the desktop.
    void releaseSelectionKeys();
    // The frozen screen in one overlay over it all, or one per monitor.
    void showOverlays(const QImage& screen);
    static QScreen* monitorNamed(const QString& name, std::size_t index);
    bool overlayShown() const;
    void waitMilliseconds(int ms);
    void onRegionSelected(std::size_t overlay, QRect rectangle);
    void onRegionCancelled();
    void onHotkey(int identifier);
    // The screen area `area`: from the frozen picture while a region
    // selection is on screen, else from the live screen. Null when the
    // screen cannot be read.
    QImage takeArea(const QRect& area);
    // The frozen screen during a selection, the screen as it is otherwise.
    QImage takeScreen();
    QString unreadableScreenText() const;
    // The delay the advanced settings ask for before a capture.
    int delayMilliseconds() const;
    void holdSelectionKeys();

    CaptureHost& m_host;
    ScreenSource& m_screen;
    HotkeySource& m_hotkeys;
    ProgramPlaces m_places;
    std::vector<std::unique_ptr<RegionOverlay>> m_overlays;
    QImage m_frozen;  // the screen the overlays show
    // Where each overlay's part of it begins.
    std::vector<QPoint> m_overlayOrigins;
    int m_escapeHotkey = 0;  // held while the overlay is on screen
    // The arrow keys, bare and with Shift, held with it: they move the
    // pointer by one pixel or ten.
    struct NudgeKey {
        int identifier = 0;
        int dx = 0;
        int dy = 0;
    };
    std::vector<NudgeKey> m_nudgeKeys;
    bool m_busy = false;
};

}  // namespace pixvane
