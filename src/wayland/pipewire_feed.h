#pragma once

#include "platform/screen_source.h"
#include "wayland/frame_store.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pixvane {

// Whole-screen captures from a PipeWire video stream, the way Wayland
// desktops share their screen. The stream runs on a thread of its own and
// keeps the latest complete picture in a FrameStore; a capture copies from
// it and never waits for the desktop, except for the first picture.
//
// Where the desktop says which parts of a picture were drawn on, only those
// are read and reported as changed; otherwise every picture counts as wholly
// changed. A capture that asks for the whole screen reports all of it, and
// has the desktop's next picture read whole, so that a part the desktop
// forgot to report is caught then.
//
// When the desktop stops sharing (or the stream fails) every capture fails
// from then on, and endReason() tells the user why.
class PipeWireFeed final : public ScreenFeed {
  public:
    // `remoteFd`: a connection to PipeWire handed over by the desktop portal,
    // which the feed takes and closes; below 0, the user's own PipeWire.
    // `nodeId`: the video node to read.
    PipeWireFeed(int remoteFd, std::uint32_t nodeId);
    ~PipeWireFeed() override;
    PipeWireFeed(const PipeWireFeed&) = delete;
    PipeWireFeed& operator=(const PipeWireFeed&) = delete;

    // The latest picture, with what changed since the previous capture.
    // Waits up to two seconds for the first picture only.
    GrabStatus capture(ScreenFrame& frame, CaptureScope scope) override;
    // Empty while the stream runs; for the user once it has ended.
    QString endReason() const;
    QString whyEnded() const override { return endReason(); }
    // The pictures' size as agreed with the desktop; empty until then.
    QSize frameSize() const;
    // Where the desktop last said the pointer was; none before it said.
    std::optional<StreamPointer> pointer() const;

    // Defined with the feed; named here for PipeWire's callbacks only.
    struct Stream;

  private:
    std::unique_ptr<Stream> m_stream;
};

}  // namespace pixvane
