#pragma once

// Turns a recording into a standard video with FFmpeg's libraries: MP4
// (H.264), WebM (VP9), GIF (256 colours) or APNG (lossless), chosen by the
// output's extension. Every moment the format can tell apart (a millisecond;
// a hundredth of a second in GIF) becomes one frame at that time, showing the
// screen as the last record of the moment left it (variable frame rate); the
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
    NotARecording,   // the file is no recording, or one the reader refuses
    UnknownFormat,   // the output's extension names no format we write
    EncoderMissing,  // FFmpeg here lacks the encoder or muxer the format needs
    WriteFailed,     // creating, writing or renaming the output failed
    Cancelled,
};

struct ExportResult {
    ExportError error = ExportError::None;
    QString detail;
    int frames = 0;
    std::size_t skippedChunks = 0;  // damaged parts of the recording left out
};

// Fraction done (0..1); returns false to cancel.
using ExportProgress = std::function<bool(double)>;

ExportResult exportRecording(std::span<const std::uint8_t> recording, const QString& output,
                             const ExportProgress& progress = {});

}  // namespace pixvane
