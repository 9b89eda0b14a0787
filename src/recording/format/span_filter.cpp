/*
 * Applies a reversible delta filter (each byte minus the byte three places before it) to the pixel
 * bytes of row spans, and to whole rows of a reference image, and picks the trailing rows of an
 * image that lie within zstd's window. forEachSpan walks frame records and their spans and hands
 * each span's bytes to filterBytes or unfilterBytes. filterRows copies an image and filters each
 * full row on its own. Filtering runs backwards so that it reads unfiltered neighbours;
 * unfiltering runs forwards so that it reads neighbours already restored.
 */
#include "recording/format/span_filter.h"

#include "recording/format/recording_format.h"

#include <algorithm>
#include <cstring>

namespace pixvane {

using namespace recording;

namespace {

constexpr std::size_t kDistance = 3;

// d[k] -= d[k - 3] for k >= 3, from the end so that every subtraction sees
// an unfiltered byte. Sixteen bytes at a time: a block is loaded whole
// before it is stored, and the blocks below it are still unfiltered.
void filterBytes(std::uint8_t* d, std::size_t n) {
    constexpr std::size_t kBlock = 16;
    std::size_t end = n;
    // The block reads from end - 19, so it needs end >= 19. For n = 40, the blocks cover bytes
    // 24..39 and 8..23, and the tail loop then does bytes 7 down to 3.
    for (; end >= kDistance + kBlock; end -= kBlock) {
        std::uint8_t now[kBlock];
        std::uint8_t left[kBlock];
        std::memcpy(now, d + end - kBlock, kBlock);
        std::memcpy(left, d + end - kBlock - kDistance, kBlock);
        for (std::size_t i = 0; i < kBlock; ++i) {
            now[i] = static_cast<std::uint8_t>(now[i] - left[i]);
        }
        std::memcpy(d + end - kBlock, now, kBlock);
    }
    // Visits k = end - 1 down to 3. With end <= 3 the loop does nothing, so the first three bytes
    // stay raw.
    for (std::size_t k = end; k-- > kDistance;) {
        d[k] = static_cast<std::uint8_t>(d[k] - d[k - kDistance]);
    }
}

void unfilterBytes(std::uint8_t* d, std::size_t n) {
    // Forwards: d[k - 3] has already been restored when d[k] needs it.
    for (std::size_t k = kDistance; k < n; ++k) {
        d[k] = static_cast<std::uint8_t>(d[k] + d[k - kDistance]);
    }
}

template <typename Transform>
void forEachSpan(std::span<std::uint8_t> records, Transform transform) {
    std::uint8_t* data = records.data();
    const std::size_t size = records.size();
    std::size_t at = 0;
    // The offset `at` never passes `size`, because every advance is checked first. A trailing
    // partial record header ends the walk.
    while (size - at >= kFrameRecordHeaderSize) {
        const FrameRecord record = readFrameRecord(data + at);
        at += kFrameRecordHeaderSize;
        for (int i = 0; i < record.spanCount; ++i) {
            if (size - at < kRowSpanHeaderSize) {
                return;
            }
            const RowSpan span = readRowSpan(data + at);
            at += kRowSpanHeaderSize;
            // A zero-length span, or one that runs past the buffer, stops the whole walk rather
            // than being skipped.
            if (span.length < 1 || size - at < static_cast<std::size_t>(span.length)) {
                return;
            }
            transform(data + at, static_cast<std::size_t>(span.length));
            at += static_cast<std::size_t>(span.length);
        }
    }
}

}  // namespace

void filterSpans(std::span<std::uint8_t> records) { forEachSpan(records, filterBytes); }

void unfilterSpans(std::span<std::uint8_t> records) { forEachSpan(records, unfilterBytes); }

void filterRows(std::span<const std::uint8_t> image, std::size_t rowBytes, std::span<std::uint8_t> out) {
    std::memcpy(out.data(), image.data(), image.size());
    // Only whole rows are filtered. A trailing partial row stays as copied.
    for (std::size_t row = 0; row + rowBytes <= image.size(); row += rowBytes) {
        filterBytes(out.data() + row, rowBytes);
    }
}

std::span<const std::uint8_t> reachableRows(std::span<const std::uint8_t> pixels, std::size_t rowBytes) {
    constexpr std::size_t kReach = std::size_t{1} << kZstdWindowLog;
    if (pixels.size() <= kReach || rowBytes == 0) {
        return pixels;
    }
    // The result is capped both by the image and by the window, in whole rows. With a 10000-byte
    // reach, 3000-byte rows and 12000 bytes of pixels, rows = min(4, 3) = 3, so the last 9000
    // bytes are returned.
    const std::size_t rows = std::min(pixels.size() / rowBytes, kReach / rowBytes);
    return pixels.subspan(pixels.size() - rows * rowBytes);
}

}  // namespace pixvane
