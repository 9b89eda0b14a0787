#pragma once

// What pixvane-export and the player that starts it agree on. Header only:
// the player must not link the exporter's FFmpeg libraries.

#include <string_view>

namespace pixvane::exporting {

// The video is written to a new file beside its target and renamed into
// place when complete: an unnamed one where the file system allows, so that
// nothing is left even when the helper is killed; otherwise one named
// OUTPUT + this suffix + "-" + random letters, made with O_EXCL, which the
// helper removes when it stops without the video (a helper killed outright
// cannot).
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
// Stopped by SIGTERM or SIGINT, or because the reader of the progress lines
// went away; the partial file is gone.
inline constexpr int kExitCancelled = 3;

}  // namespace pixvane::exporting
