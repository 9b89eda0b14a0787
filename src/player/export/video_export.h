#pragma once

// Turns a recording into a standard video with FFmpeg's libraries: MP4
// (H.264), WebM (VP9), GIF (256 colours) or APNG (lossless), chosen by the
// output's extension. Frames come as the player draws them, at most one per
// 60 Hz display frame: a record far enough from the frame before is shown
// at its own time (variable frame rate, to the millisecond; to the
// hundredth in GIF), closer ones wait for the next display frame; the
// recorded pointer is drawn into the frames as the player draws it. The
// output is written under a temporary name beside the target and renamed
// over it when complete, so a failure never leaves a half file under the
// target's name.
//
// This lives outside the player on purpose: the player's bytes begin every
// recording, and a recording must start where FFmpeg's libraries are not
// installed.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace pixvane {

enum class ExportError {
    None,
    NotARecording,        // the file is no recording, or one the reader refuses
    UnsuitableRecording,  // a recording the format cannot show (one pixel wide in MP4)
    UnknownFormat,        // the output's extension names no format we write
    EncoderMissing,       // FFmpeg here lacks the encoder or muxer the format needs
    WriteFailed,          // creating, writing or renaming the output failed
    Cancelled,
};

struct ExportResult {
    ExportError error = ExportError::None;
    QString detail;
    int frames = 0;
    std::size_t skippedChunks = 0;  // damaged parts of the recording left out
};

// The span of recorded time that gives at most one frame: a display frame
// at 60 Hz, rounded up to whole ticks of the target (`tickMilliseconds`, the
// finest step its container stores).
int exportSlotMilliseconds(int tickMilliseconds);

// Fraction done (0..1); returns false to cancel.
using ExportProgress = std::function<bool(double)>;

ExportResult exportRecording(std::span<const std::uint8_t> recording, const QString& output,
                             const ExportProgress& progress = {});

}  // namespace pixvane
