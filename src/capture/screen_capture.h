#pragma once

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>

namespace pixvane {

class CaptureHost;
class RegionOverlay;
class ScreenGrabber;
struct WindowRect;

// The three still captures. Each puts the picture into the main window's
// board, shows it from its top-left corner and hands over to FinishCapture.
class ScreenCapture : public QObject {
    Q_OBJECT
  public:
    // Where the active window's outer rectangle comes from; false when no
    // window is active.
    using ActiveWindowSource = std::function<bool(WindowRect&)>;

    ScreenCapture(CaptureHost& host, ScreenGrabber& grabber, QObject* parent = nullptr);
    ~ScreenCapture() override;

    void CaptureFullScreen();
    void CaptureActiveWindow();
    // The toolbar's variant: the main window steps aside so that the window
    // behind it is the active one, and comes back afterwards.
    void CaptureWindowBehind();
    void BeginRegionCapture();
    // Auto-saves the new picture as the settings say, or brings the main
    // window back for the user to save it by hand.
    void FinishCapture();

    // True during a capture's wait, while nothing else may start.
    bool isBusy() const { return m_busy; }
    RegionOverlay* overlay() const { return m_overlay.get(); }
    void destroyOverlay();
    void setActiveWindowSource(ActiveWindowSource source) { m_activeWindow = std::move(source); }

    static constexpr int kSettleMilliseconds = 300;

  private:
    RegionOverlay& ensureOverlay();
    void waitMilliseconds(int ms);
    void onRegionSelected();
    void onRegionCancelled();
    // Puts the screen area `area` into the main window's board: from the frozen
    // picture while a region selection is on screen, else from the live screen.
    void takeArea(const QRect& area);

    CaptureHost& m_host;
    ScreenGrabber& m_grabber;
    std::unique_ptr<RegionOverlay> m_overlay;
    ActiveWindowSource m_activeWindow;
    bool m_busy = false;
};

}  // namespace pixvane
