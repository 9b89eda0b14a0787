/*
 * Converts rows of screen pixels from the server's layout to 0xffRRGGBB. Each mask becomes a shift
 * and a width, each pixel is assembled from its bytes in the server's byte order, and each channel
 * is then widened or narrowed to 8 bits.
 */
#include "x11/pixel_layout.h"

#include <bit>

namespace pixvane {

namespace {

struct Channel {
    int shift = 0;
    int bits = 0;
};

// Shift is the lowest set bit and bits the count of set bits, which is the width only for
// contiguous masks, as isSupported requires; 0x7e0 gives shift 5, bits 6.
Channel channelOf(std::uint32_t mask) { return {std::countr_zero(mask), std::popcount(mask)}; }

// A contiguous mask shifted down is 2^n − 1, so adding 1 leaves one bit: 0x7e0 >> 5 = 0x3f, + 1 =
// 0x40. For 0x5, 0x5 + 1 = 6 has two bits.
bool contiguous(std::uint32_t mask) {
    return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
}

// Widens a channel of `bits` to 8 by repeating its top bits, so that full
// intensity stays 255 and zero stays 0.
std::uint32_t toEightBits(std::uint32_t value, int bits) {
    if (bits >= 8) {
        return value >> (bits - 8);
    }
    std::uint32_t wide = 0;
    // For 5 bits three copies fill 15 bits and the top 8 are kept: 0x1f gives 0xff, 0x10 gives
    // 0x84. Ten-bit channels take the branch above and lose their low two bits.
    for (int filled = 0; filled < 8; filled += bits) {
        wide = (wide << bits) | value;
    }
    const int total = ((8 + bits - 1) / bits) * bits;
    return wide >> (total - 8);
}

}  // namespace

bool ServerPixelLayout::isSupported() const {
    return (bytesPerPixel == 2 || bytesPerPixel == 3 || bytesPerPixel == 4) && contiguous(redMask) &&
           contiguous(greenMask) && contiguous(blueMask);
}

bool ServerPixelLayout::isNativeRgb32() const {
    return bytesPerPixel == 4 && !msbFirst && redMask == 0xff0000 && greenMask == 0xff00 && blueMask == 0xff;
}

void convertRow(const ServerPixelLayout& layout, const std::uint8_t* source, std::uint32_t* target,
                std::size_t width) {
    const Channel red = channelOf(layout.redMask);
    const Channel green = channelOf(layout.greenMask);
    const Channel blue = channelOf(layout.blueMask);
    const int bytes = layout.bytesPerPixel;
    for (std::size_t x = 0; x < width; ++x, source += bytes) {
        std::uint32_t pixel = 0;
        for (int i = 0; i < bytes; ++i) {
            // Least significant byte first: bytes 0x1f, 0xf8 of a 16-bit pixel give 0xf81f.
            const int at = layout.msbFirst ? i : bytes - 1 - i;
            pixel = (pixel << 8) | source[at];
        }
        const std::uint32_t r = toEightBits((pixel & layout.redMask) >> red.shift, red.bits);
        const std::uint32_t g = toEightBits((pixel & layout.greenMask) >> green.shift, green.bits);
        const std::uint32_t b = toEightBits((pixel & layout.blueMask) >> blue.shift, blue.bits);
        target[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
}

}  // namespace pixvane
