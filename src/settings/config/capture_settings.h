#pragma once

// Settings of the options dialog's advanced page, in config.ini section
// "Advanced": "CopyToClipboard" (1: every capture goes to the clipboard as
// well), "CaptureDelay" (seconds, 0 to 10, waited before a capture takes the
// screen) and "AnnotateAfterRegion" (1: a region goes to the annotation
// editor before it is saved or shown). Absent, they are off and 0: captures
// behave as they always did.

#include "common/program_places.h"

#include <optional>
#include <string>

namespace pixvane {

inline constexpr int kMaxCaptureDelaySeconds = 10;

bool readCopyToClipboard(const ProgramPlaces& places);
bool readAnnotateAfterRegion(const ProgramPlaces& places);
// Clamped to 0..kMaxCaptureDelaySeconds; 0 for anything unreadable.
int readCaptureDelaySeconds(const ProgramPlaces& places);

// Stores what is given, in one replacement of the file; nothing when neither
// is. False when the file could not be written.
bool writeCaptureSettings(const ProgramPlaces& places, std::optional<bool> copyToClipboard,
                          std::optional<int> delaySeconds,
                          std::optional<bool> annotateAfterRegion = std::nullopt);

}  // namespace pixvane
