#pragma once

#include <QImage>

#include <cstdint>
#include <span>

namespace pixvane {

// Writes `screen` as the frame encoder takes it: H rows of W * 3 bytes, the
// bottom row of the screen first, blue, green, red per pixel, no padding.
// `screen` holds 32-bit pixels (Format_RGB32 or Format_ARGB32; the alpha byte
// is dropped); `out` must hold exactly W * H * 3 bytes, or nothing is written
// and the result is false. One pass over the pixels, no allocation.
bool writeFrameRows(const QImage& screen, std::span<std::uint8_t> out);

}  // namespace pixvane
