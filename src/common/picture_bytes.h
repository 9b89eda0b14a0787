#pragma once

#include "common/large_buffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixvane {

// A complete BMP file held in memory. Pictures travel between the parts of the
// program in this form; when made by this program it is always the 24-bit
// layout below.
using PictureBytes = LargeBytes;

// The 24-bit layout: 14-byte file header, 40-byte information header, pixel
// data from byte 54 with no colour table, blue-green-red per pixel, rows
// bottom-up and padded to a multiple of 4 bytes.
namespace bmp {
inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kInfoHeaderSize = 40;
inline constexpr std::size_t kHeaderSize = kFileHeaderSize + kInfoHeaderSize;  // 54
inline constexpr std::size_t kFileSizeOffset = 2;
inline constexpr std::size_t kPixelOffsetOffset = 10;
inline constexpr std::size_t kWidthOffset = 18;
inline constexpr std::size_t kHeightOffset = 22;
inline constexpr std::size_t kBitsPerPixelOffset = 28;
inline constexpr std::size_t kImageSizeOffset = 34;
}  // namespace bmp

// Bytes per stored row of a 24-bit picture `width` pixels wide.
constexpr std::size_t bmpStride(int width) {
    return width <= 0 ? 0 : (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

// Row padding of a 24-bit picture: (4 - (3 * width mod 4)) mod 4.
constexpr std::size_t bmpRowPadding(int width) {
    return width <= 0 ? 0 : bmpStride(width) - static_cast<std::size_t>(width) * 3;
}

// A 24-bit picture of the given size with every pixel and padding byte 0 and
// every header field filled in (file size, pixel-data size included).
// Negative sizes count as 0.
PictureBytes makePicture(int width, int height);

// Writes the two headers of a 24-bit picture into `out` (at least 54 bytes).
void writeBmpHeaders(std::uint8_t* out, int width, int height);

// What a reader of our own layout needs to know about a BMP in memory.
struct PictureInfo {
    int width = 0;
    int height = 0;  // always positive; `bottomUp` tells the row order
    bool bottomUp = true;
    std::size_t pixelOffset = 0;
    std::size_t stride = 0;
};

// Reads the headers of a 24-bit uncompressed BMP and checks that its pixel
// data lies inside `picture`. Returns false for anything else (other depths,
// compression, truncated data), so callers never index outside the bytes.
bool readPictureInfo(const PictureBytes& picture, PictureInfo& info);

// Byte position of pixel (x, y), y = 0 the top row, in a picture of our own
// layout (bottom-up, data at 54).
constexpr std::size_t pixelIndex(int width, int height, int x, int y) {
    return bmp::kHeaderSize + static_cast<std::size_t>(height - 1 - y) * bmpStride(width) +
           static_cast<std::size_t>(x) * 3;
}

}  // namespace pixvane
