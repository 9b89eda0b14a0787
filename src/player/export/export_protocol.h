#pragma once

// What pixvane-export and the player that starts it agree on. Header only:
// the player must not link the exporter's FFmpeg libraries.

#include <string_view>

namespace pixvane::exporting {

// The video is written under this suffix beside its target and renamed into
// place when complete.
inline constexpr std::string_view kPartSuffix = ".part";

// Asks for progress as lines on standard output: "progress N" (N from 0 to
// 1000, each value once) while it runs, "skipped N" at the end when N damaged
// parts of the recording were left out.
inline constexpr std::string_view kProgressOption = "--progress-lines";
inline constexpr std::string_view kProgressLine = "progress ";
inline constexpr std::string_view kSkippedLine = "skipped ";
inline constexpr int kProgressScale = 1000;

inline constexpr int kExitWritten = 0;
inline constexpr int kExitBadRecording = 1;
inline constexpr int kExitCannotWrite = 2;
// Stopped by SIGTERM or SIGINT; the partial file is gone.
inline constexpr int kExitCancelled = 3;

}  // namespace pixvane::exporting
