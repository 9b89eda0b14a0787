#pragma once

#include "platform/screen_source.h"
#include "x11/screen_grabber.h"

#include <cstdint>
#include <vector>

namespace pixvane {

// Whole-screen captures that read only the rows the X server says were drawn
// on since the last capture (DAMAGE on the root window, which sees drawing in
// every window). A still desktop then costs neither the server a copy nor the
// recorder a comparison. Without DAMAGE every capture reads the whole screen.
class DamageFeed final : public ScreenFeed {
  public:
    // The grabber (and its connection) must outlive the feed.
    explicit DamageFeed(ScreenGrabber& grabber);
    ~DamageFeed() override;
    DamageFeed(const DamageFeed&) = delete;
    DamageFeed& operator=(const DamageFeed&) = delete;

    GrabStatus capture(ScreenFrame& frame, CaptureScope scope) override;
    bool usesDamage() const { return m_damage != 0; }

  private:
    // Moves what was drawn since the last call into `changed`; false when
    // the server cannot tell.
    bool takeDamage(std::vector<QRect>& changed);

    ScreenGrabber& m_grabber;
    std::uint32_t m_damage = 0;  // 0: no DAMAGE
    std::uint32_t m_region = 0;
    std::vector<RowBand> m_bands;
};

}  // namespace pixvane
