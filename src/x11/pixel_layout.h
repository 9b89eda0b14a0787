#pragma once

#include <cstddef>
#include <cstdint>

namespace pixvane {

// How the X server lays out the pixels of a ZPixmap image of the screen: the
// bytes each pixel takes, their order and where red, green and blue sit.
// Depth 24 in 32 bits is by far the most common; 16 (5-6-5), 15 (5-5-5) and
// 30 (10-10-10) are converted too.
struct ServerPixelLayout {
    int bytesPerPixel = 0;  // 2, 3 or 4
    bool msbFirst = false;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;

    // True colour with masks we can read.
    bool isSupported() const;
    // Already what QImage::Format_RGB32 holds: a row can be copied as it is.
    bool isNativeRgb32() const;
};

// Converts `width` pixels of one row to 0xffRRGGBB.
void convertRow(const ServerPixelLayout& layout, const std::uint8_t* source, std::uint32_t* target,
                std::size_t width);

}  // namespace pixvane
