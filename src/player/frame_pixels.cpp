/*
 * Converts between the frame image's bottom-up blue-green-red rows and the board's top-down
 * coordinates: frameToRgb32 copies pixels out for drawing, and spanArea tells which board pixels a
 * written span touched.
 */
#include "player/frame_pixels.h"

#include "recording/format/recording_format.h"

namespace pixvane {

void frameToRgb32(std::span<const std::uint8_t> pixels, int width, int height, const PixelRect& area,
                  std::uint32_t* out, std::size_t outStride) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = area.y; y < area.bottom(); ++y) {
        // Board row y is stored as row height-1-y, so board row 0 is read from the last stored
        // row.
        const std::uint8_t* from = pixels.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes +
                                   static_cast<std::size_t>(area.x) * 3;
        std::uint32_t* to = out + static_cast<std::size_t>(y - area.y) * outStride;
        for (int x = 0; x < area.width; ++x) {
            // The bytes are blue, green, red: from[2] is red and goes to bits 16 to 23, with alpha
            // always opaque.
            to[x] = 0xFF000000u | (std::uint32_t{from[2]} << 16) | (std::uint32_t{from[1]} << 8) | from[0];
            from += 3;
        }
    }
}

PixelRect spanArea(std::int32_t position, int length, int width, int height) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // From the 1-based position in the frame image to a 0-based offset into the pixel area.
    const std::size_t first = static_cast<std::size_t>(position) - recording::kFrameHeaderSize - 1;
    const std::size_t last = first + static_cast<std::size_t>(length) - 1;
    const int firstRow = static_cast<int>(first / rowBytes);  // stored order: bottom row first
    const int lastRow = static_cast<int>(last / rowBytes);
    if (firstRow == lastRow) {
        const int left = static_cast<int>(first % rowBytes / 3);
        const int right = static_cast<int>(last % rowBytes / 3);
        // Example with width 4 (12-byte rows): offsets 3 to 8 lie in stored row 0, columns 1 to 2,
        // giving x 1, y height-1, width 2, height 1.
        return {left, height - 1 - firstRow, right - left + 1, 1};
    }
    // A span over a row end widens to whole rows: offsets 10 to 14 cover stored rows 0 and 1, so
    // board rows height-2 and height-1 at full width.
    return {0, height - 1 - lastRow, width, lastRow - firstRow + 1};
}

}  // namespace pixvane
