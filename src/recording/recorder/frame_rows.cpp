#include "recording/recorder/frame_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pixvane {

static_assert(std::endian::native == std::endian::little,
              "a 32-bit pixel 0xAARRGGBB is stored as the bytes B, G, R, A");

namespace {

void store(std::uint8_t* out, std::uint32_t word) { std::memcpy(out, &word, sizeof word); }

std::uint32_t load(const std::uint8_t* in) {
    std::uint32_t word;
    std::memcpy(&word, in, sizeof word);
    return word;
}

void packRow(const std::uint8_t* in, std::uint8_t* out, int width) {
    int x = 0;
    // Four pixels (16 bytes in) become three words (12 bytes out): shifting
    // whole words keeps the loop free of byte stores.
    for (; x + 4 <= width; x += 4, in += 16, out += 12) {
        const std::uint32_t p0 = load(in);
        const std::uint32_t p1 = load(in + 4);
        const std::uint32_t p2 = load(in + 8);
        const std::uint32_t p3 = load(in + 12);
        store(out, (p0 & 0x00FFFFFFu) | (p1 << 24));
        store(out + 4, ((p1 >> 8) & 0x0000FFFFu) | (p2 << 16));
        store(out + 8, ((p2 >> 16) & 0x000000FFu) | (p3 << 8));
    }
    for (; x < width; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

}  // namespace

bool writeChangedRows(const ScreenFrame& frame, std::span<std::uint8_t> out,
                      std::vector<RowWindow>& windows) {
    const int width = frame.size.width();
    const int height = frame.size.height();
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    const QRect screen(QPoint(0, 0), frame.size);
    if (frame.bits == nullptr || frame.size.isEmpty() ||
        out.size() != rowBytes * static_cast<std::size_t>(height) ||
        frame.bytesPerLine < static_cast<std::size_t>(width) * 4 ||
        !std::all_of(frame.changed.begin(), frame.changed.end(),
                     [&screen](const QRect& r) { return screen.contains(r); })) {
        return false;
    }
    windows.assign(static_cast<std::size_t>(height), RowWindow{});
    for (const QRect& r : frame.changed) {
        const auto first = static_cast<std::uint32_t>(r.x() * 3);
        const auto end = static_cast<std::uint32_t>((r.x() + r.width()) * 3);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto stored = static_cast<std::size_t>(height - 1 - y);
            packRow(frame.bits + static_cast<std::size_t>(y) * frame.bytesPerLine +
                        static_cast<std::size_t>(r.x()) * 4,
                    out.data() + stored * rowBytes + first, r.width());
            RowWindow& window = windows[stored];
            if (window.first >= window.end) {
                window = {first, end};
            } else {
                window = {std::min(window.first, first), std::max(window.end, end)};
            }
        }
    }
    return true;
}

}  // namespace pixvane
