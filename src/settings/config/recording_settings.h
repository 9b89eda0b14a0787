#pragma once

#include <string>

#include "common/program_places.h"

namespace pixvane {

// How many screen passes a second a recording makes: config.ini, section
// "Record", key "PassesPerSecond", 30 or 60. Anything else (or nothing) means
// the default. Read when a recording starts.
inline constexpr int kDefaultPassesPerSecond = 30;
int readPassesPerSecond(const ProgramPlaces& places);

}  // namespace pixvane
