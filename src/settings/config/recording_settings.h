#pragma once

#include "common/program_places.h"

#include <cstddef>
#include <string>

namespace pixvane {

// How many screen passes a second a recording makes: config.ini, section
// "Record", key "PassesPerSecond", 30 or 60. Anything else (or nothing) means
// the default. Read when a recording starts.
inline constexpr int kDefaultPassesPerSecond = 30;
int readPassesPerSecond(const ProgramPlaces& places);

// What the desktop portal gave to record the same monitor again without
// asking the user: config.ini, section "Record", key "ScreenCastToken". The
// portal takes each one once and hands a new one back, so it is written after
// every recording through the portal. Empty when there is none, or when the
// file holds something no portal ever gave (blanks, control characters,
// letters outside ASCII, more than kMostScreenCastTokenBytes).
inline constexpr std::size_t kMostScreenCastTokenBytes = 256;
std::string readScreenCastToken(const ProgramPlaces& places);
// Stores `token`; an empty one forgets the old. False when the file could not
// be written, or when `token` is not one that would read back the same (it
// is not written then).
bool writeScreenCastToken(const ProgramPlaces& places, const std::string& token);

}  // namespace pixvane
