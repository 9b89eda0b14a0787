#pragma once

// The colour adjustments of the picture processor: saturation, brightness,
// contrast, one primary colour, and the negative. Pure functions on the 24-bit
// bottom-up BMP that a board snapshot gives (see common/picture_bytes.h).
//
// Every function here has the same shape:
//  - `picture` is read only; `size` is the board's width and height;
//  - `work` receives a copy of `picture` in which the pixels carry the change.
//    Header, row padding and anything after the last row are copied as they
//    are. `work` may be `picture` itself (the change is then made in place) and
//    its storage is reused, so a caller that keeps one work picture does not
//    allocate per call;
//  - pixels are visited row by row in storage order and the padding is left
//    alone; every value is converted back by truncation toward zero;
//  - it returns false, leaving `work` as it was, when `offset` lies outside
//    -100..100, a side of `size` is negative, or `picture` is too short for the
//    pixels of `size`. A side of 0 means no pixels: `work` becomes an unchanged
//    copy.

#include "common/picture_bytes.h"
#include "processor/core/pixel_layout.h"

#include <optional>

namespace pixvane {

// Slider offsets run from -100 to +100; 0 means no change.
inline constexpr int kMaxAdjustOffset = 100;

// A channel, as its byte position within a pixel (blue, green, red order).
enum class ColourChannel : int { Blue = 0, Green = 1, Red = 2 };

// Moves the largest and smallest channel of every pixel apart (offset > 0) or
// every channel towards the pixel's middle level (offset < 0). Offset 0 hands
// back an unchanged copy.
bool AdjustSaturation(const PictureBytes& picture, PictureSize size, int offset, PictureBytes& work);

// Adds `offset` to every channel and clamps to 1..254. Offset 0 hands back an
// unchanged copy (no clamping).
bool AdjustBrightness(const PictureBytes& picture, PictureSize size, int offset, PictureBytes& work);

// Moves every channel away from (offset > 0, then clamped to 1..254) or towards
// (offset < 0, never past it) the picture's mean level. Offset 0 hands back an
// unchanged copy.
bool AdjustContrast(const PictureBytes& picture, PictureSize size, int offset, PictureBytes& work);

// The mean level that contrast works around: the average of the three channel
// means, truncated. Empty when there are no pixels or `picture` is too short.
std::optional<int> contrastMeanLevel(const PictureBytes& picture, PictureSize size);

// The change pass of AdjustContrast around a given mean level (0..255).
bool adjustContrastAround(const PictureBytes& picture, PictureSize size, int offset, int meanLevel,
                          PictureBytes& work);

// Adds `offset` to one channel of every pixel and clamps it to 1..254; the
// other two channels are not touched. There is no shortcut at offset 0: the
// channel is still clamped, so 0 becomes 1 and 255 becomes 254.
bool AdjustPrimaryColour(const PictureBytes& picture, PictureSize size, int offset, ColourChannel channel,
                         PictureBytes& work);

// The negative: every channel c becomes 255 - c.
bool invertColours(const PictureBytes& picture, PictureSize size, PictureBytes& work);

}  // namespace pixvane
