#pragma once

// From the frame image's pixel area to what the screen shows.
//
// The pixel area holds H rows of W*3 bytes, blue-green-red, the bottom row
// of the screen first, no padding (see recording_format.h). Boards count
// rows from the top.

#include "player/pixel_rect.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace pixvane {

// Copies `area` (board coordinates, inside W x H) as 0xffRRGGBB words into
// `out`, row after row, `outStride` words apart.
void frameToRgb32(std::span<const std::uint8_t> pixels, int width, int height, const PixelRect& area,
                  std::uint32_t* out, std::size_t outStride);

// The board pixels that a span of the frame image covers: one row's columns
// from its first to its last byte, or whole rows when it runs over a row end.
// `position` is 1-based in the frame image (the pixels start at 55).
PixelRect spanArea(std::int32_t position, int length, int width, int height);

}  // namespace pixvane
