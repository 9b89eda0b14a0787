#pragma once

// Turns and mirrors of the picture processor: pure functions on the 24-bit
// bottom-up BMP that a board snapshot gives (see common/picture_bytes.h).
//
// `picture` is read only and `size` is the board's width and height. The
// result goes to the out parameter, which may be `picture` itself. Every
// function returns false, leaving the out parameter as it was, when a side of
// `size` is negative or `picture` is too short for what it has to read.

#include "common/picture_bytes.h"
#include "processor/core/pixel_layout.h"

namespace pixvane {

// Quarter-turns. The turned picture is size.height wide and size.width high:
// a fresh header for that size (file size at byte 2, pixel-data size at byte
// 34), rows padded with zero bytes. The source rows are taken to be
// (pixel-data size field / height) bytes apart, as the snapshot states.
// Clockwise, pixel (x, y) lands at (H - 1 - y, x); counter-clockwise at
// (y, W - 1 - x), with y = 0 the top row and W x H the size before turning.
bool RotateClockwise(const PictureBytes& picture, PictureSize size, PictureBytes& turned);
bool RotateCounterClockwise(const PictureBytes& picture, PictureSize size, PictureBytes& turned);

// Half-turn: pixel (x, y) lands at (W - 1 - x, H - 1 - y). The header is
// copied unchanged, the pixel data is as long as its size field says, and the
// padding is written as zero.
bool Rotate180(const PictureBytes& picture, PictureSize size, PictureBytes& turned);

// The size of a picture after a quarter-turn.
constexpr PictureSize quarterTurnedSize(PictureSize size) { return {size.height, size.width}; }

// Mirrors: pixel (x, y) lands at (W - 1 - x, y), or at (x, H - 1 - y). The
// size, header and row padding stay as they are.
bool mirrorLeftRight(const PictureBytes& picture, PictureSize size, PictureBytes& mirrored);
bool mirrorTopBottom(const PictureBytes& picture, PictureSize size, PictureBytes& mirrored);

// The flips collected by the flip page, applied top-bottom first, then
// left-right.
bool ApplyPendingFlips(const PictureBytes& picture, PictureSize size, bool flipHorizontal, bool flipVertical,
                       PictureBytes& flipped);

}  // namespace pixvane
