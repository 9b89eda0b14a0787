#pragma once

#include "platform/screen_source.h"
#include "x11/screen_grabber.h"

namespace pixvane {

// The screen of the X display, on a connection of its own.
class XcbScreenSource : public ScreenSource {
  public:
    explicit XcbScreenSource(const char* display = nullptr);

    QSize screenSize() const override { return m_grabber.screenSize(); }
    // The root window's geometry, one round trip.
    QSize currentScreenSize() override;
    int depth() const override { return m_grabber.depth(); }
    GrabStatus grab(const QRect& area, QImage& out) override { return m_grabber.grab(area, out); }
    // A screen grown or shrunk since (a monitor plugged in) is read at its
    // new size.
    GrabStatus grabScreen(QImage& out) override;
    std::optional<QPoint> pointerPosition() override;
    std::optional<QRect> activeWindowRect() override;
    void beforeShowingAgain(quintptr window) override;
    // Reads only what was drawn on since the last capture (see DamageFeed).
    std::unique_ptr<ScreenFeed> openFeed() override;

    // Makes a source for each caller, each on its own connection.
    static ScreenSourceFactory factory();

  private:
    ScreenGrabber m_grabber;
};

}  // namespace pixvane
