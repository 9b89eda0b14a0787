#pragma once

#include <cstdint>
#include <span>

namespace pixvane {

// The player program, embedded when Pixvane is built: every recording starts
// with these bytes, so that the file plays itself.
std::span<const std::uint8_t> playerImage();

// The block that ends every recording: the reader finds the recording data
// from it, backwards from the end of the file.
std::span<const std::uint8_t> playerRuntime();

}  // namespace pixvane
