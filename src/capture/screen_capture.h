#pragma once

#include <QImage>
#include <QObject>
#include <QRect>

#include <memory>
#include <vector>

namespace pixvane {

class CaptureHost;
class HotkeySource;
class RegionOverlay;
class ScreenSource;

// The three still captures. Each puts the picture into the main window's
// board, shows it from its top-left corner and hands over to FinishCapture.
class ScreenCapture : public QObject {
    Q_OBJECT
  public:
    ScreenCapture(CaptureHost& host, ScreenSource& screen, HotkeySource& hotkeys, QObject* parent = nullptr);
    ~ScreenCapture() override;

    void CaptureFullScreen();
    void CaptureActiveWindow();
    // The toolbar's variant: the main window steps aside so that the window
    // behind it is the active one, and comes back afterwards.
    void CaptureWindowBehind();
    // From a menu, the screen is frozen once the menu has gone from it and
    // the windows under it have drawn themselves again.
    enum class RegionStart { AtOnce, AfterMenu };
    void BeginRegionCapture(RegionStart start = RegionStart::AtOnce);
    // Auto-saves the new picture as the settings say, or brings the main
    // window back for the user to save it by hand. A failed automatic save is
    // told to the user; the picture stays in the viewer.
    void FinishCapture();

    // True during a capture's wait, while nothing else may start.
    bool isBusy() const { return m_busy; }
    RegionOverlay* overlay() const { return m_overlay.get(); }
    void destroyOverlay();

    static constexpr int kSettleMilliseconds = 300;

  private:
    RegionOverlay& ensureOverlay();
    void waitMilliseconds(int ms);
    void onRegionSelected(QRect rectangle);
    void onRegionCancelled();
    void onHotkey(int identifier);
    // The screen area `area`: from the frozen picture while a region
    // selection is on screen, else from the live screen. False, with the
    // user told why, when the screen cannot be read.
    bool takeArea(const QRect& area, QImage& picture);
    void showPicture(const QImage& picture);
    // The full-screen and window captures' common part: the area into the
    // viewer, the overlay gone, the scroll ranges set, the beep. False when
    // the screen could not be read (the user has been told).
    bool takeIntoViewer(const QRect& area);
    void tellUnreadableScreen();
    void restoreHostWindow();
    // The delay the advanced settings ask for before a capture.
    int delayMilliseconds() const;

    CaptureHost& m_host;
    ScreenSource& m_screen;
    HotkeySource& m_hotkeys;
    std::unique_ptr<RegionOverlay> m_overlay;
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
