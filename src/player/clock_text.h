#pragma once

// Times as the player's panel shows them.

#include <cstdint>
#include <string>

namespace pixvane {

// Whole seconds of a recorded time in milliseconds. A negative time (only a
// damaged file has one) counts as 0.
std::int32_t wholeSeconds(std::int32_t milliseconds);

// "mm:ss": minutes and seconds, each written with at least two digits.
// Minutes go on past 59 (an hour and a half reads "90:00"); negative
// seconds count as 0.
std::string clockText(std::int32_t seconds);

}  // namespace pixvane
