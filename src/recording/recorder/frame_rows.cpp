#include "recording/recorder/frame_rows.h"

#include <bit>
#include <cstring>

namespace pixvane {

static_assert(std::endian::native == std::endian::little,
              "a 32-bit pixel 0xAARRGGBB is stored as the bytes B, G, R, A");

namespace {

void store(std::uint8_t* out, std::uint32_t word) { std::memcpy(out, &word, sizeof word); }

void packRow(const std::uint32_t* in, std::uint8_t* out, int width) {
    int x = 0;
    // Four pixels (16 bytes in) become three words (12 bytes out): shifting
    // whole words keeps the loop free of byte stores.
    for (; x + 4 <= width; x += 4, in += 4, out += 12) {
        const std::uint32_t p0 = in[0];
        const std::uint32_t p1 = in[1];
        const std::uint32_t p2 = in[2];
        const std::uint32_t p3 = in[3];
        store(out, (p0 & 0x00FFFFFFu) | (p1 << 24));
        store(out + 4, ((p1 >> 8) & 0x0000FFFFu) | (p2 << 16));
        store(out + 8, ((p2 >> 16) & 0x000000FFu) | (p3 << 8));
    }
    for (; x < width; ++x, ++in, out += 3) {
        const std::uint32_t p = *in;
        out[0] = static_cast<std::uint8_t>(p);
        out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p >> 16);
    }
}

}  // namespace

bool writeFrameRows(const QImage& screen, std::span<std::uint8_t> out) {
    const QImage::Format format = screen.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32) {
        return false;
    }
    const int width = screen.width();
    const int height = screen.height();
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    if (out.size() != rowBytes * static_cast<std::size_t>(height)) {
        return false;
    }
    std::uint8_t* row = out.data();
    for (int y = height - 1; y >= 0; --y, row += rowBytes) {
        packRow(reinterpret_cast<const std::uint32_t*>(screen.constScanLine(y)), row, width);
    }
    return true;
}

}  // namespace pixvane
