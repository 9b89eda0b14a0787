#pragma once

#include "platform/screen_source.h"
#include "wayland/screencopy_client.h"

#include <memory>
#include <vector>

namespace pixvane {

// The recorder's feed on a wlroots desktop: every output copied through
// screen copy into the desktop's picture (see placeOutputs), the pointer
// drawn in by the compositor. Each output is asked for its next copy "with
// damage": the compositor answers only once something was drawn, and says
// where, so a still desktop costs nothing and only the rows drawn on are
// converted and reported. A capture that asks for the whole screen has each
// output copied whole instead, and reported whole when the copy arrives:
// wlroots completes a copy with damage only at the output's next frame after
// the drawing, so the last change before the desktop goes still would
// otherwise wait for the next one.
class ScreencopyFeed final : public ScreenFeed {
  public:
    // Null when the display offers no screen copy.
    static std::unique_ptr<ScreencopyFeed> open(const char* display = nullptr);
    ~ScreencopyFeed() override;
    ScreencopyFeed(const ScreencopyFeed&) = delete;
    ScreencopyFeed& operator=(const ScreencopyFeed&) = delete;

    GrabStatus capture(ScreenFrame& frame, CaptureScope scope) override;
    // The size of the desktop's picture; empty once a monitor was added or
    // taken away (the recording, made for one size, has to end).
    QSize size() const;
    // The same, as of the last capture, for the screen source to answer
    // with while the feed lives (asking the compositor anew every pass
    // would cost a connection each time).
    std::weak_ptr<const QSize> liveSize() const { return m_liveSize; }

  private:
    struct Target {
        ScreencopyOutput* output = nullptr;
        QRect place;  // in the desktop's picture
        ScreencopyFrame frame;
        zwlr_screencopy_frame_v1* copy = nullptr;
        ShmBuffer buffer;
        bool copying = false;  // the buffer is the compositor's until ready
        bool whole = true;     // this copy is read whole, not by its damage
        bool filled = false;   // a whole copy has arrived
    };
    explicit ScreencopyFeed(std::unique_ptr<ScreencopyClient> client);
    // Reads what the compositor has sent without waiting longer than
    // `milliseconds`; false when the connection broke.
    bool pump(int milliseconds);
    // Moves each output's copy on: asks for the buffer, the copy, takes a
    // finished copy into the picture. False when one failed.
    bool advance(std::vector<QRect>& changed);
    // Asks for the output's next copy: whole when asked, or when the
    // compositor cannot say what was drawn.
    void startCopy(Target& target, bool whole);
    void requestCopy(Target& target);

    std::unique_ptr<ScreencopyClient> m_client;
    std::vector<std::unique_ptr<Target>> m_targets;
    QImage m_picture;
    std::shared_ptr<QSize> m_liveSize = std::make_shared<QSize>();
    bool m_started = false;
};

}  // namespace pixvane
