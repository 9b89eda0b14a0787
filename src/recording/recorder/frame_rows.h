#pragma once

#include "platform/screen_source.h"
#include "recording/format/frame_encoder.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pixvane {

// Writes the changed parts of `frame` into `out` as the frame encoder takes
// the screen: H rows of W * 3 bytes, the bottom row of the screen first,
// blue, green, red per pixel, no padding (the pixels' top byte is dropped).
// The rest of `out` is left as it is, so `out` holds the whole screen when it
// held the previous one. `windows` gets one entry per row of `out`: the bytes
// this call wrote, empty for rows it left alone, as the encoder takes them.
// `out` must hold exactly W * H * 3 bytes and every changed rectangle must
// lie on the screen, or nothing is written and the result is false. No
// allocation once `windows` has its size.
bool writeChangedRows(const ScreenFrame& frame, std::span<std::uint8_t> out, std::vector<RowWindow>& windows);

}  // namespace pixvane
