#include "processor/core/pixel_adjustments.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pixvane {
namespace {

using Byte = std::uint8_t;

bool offsetInRange(int offset) { return offset >= -kMaxAdjustOffset && offset <= kMaxAdjustOffset; }

// Hands `rowOp(in, out, bytes)` the pixel bytes of every row, bottom row first,
// and copies everything else of `picture` (header, padding, trailing bytes)
// into `work`. The copy and the change are one pass over the memory: the
// adjustments are cheap enough that a separate copy would double their cost.
template <class RowOp>
bool adjustRows(const PictureBytes& picture, PictureSize size, PictureBytes& work, RowOp rowOp) {
    const std::size_t stride = bmpStride(size.width);
    if (!holdsPixels(picture, size, stride)) {
        return false;
    }
    const bool inPlace = &work == &picture;
    if (!size.hasPixels()) {
        if (!inPlace) {
            work = picture;
        }
        return true;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    const std::size_t rows = static_cast<std::size_t>(size.height);
    if (inPlace) {
        Byte* data = work.data() + bmp::kHeaderSize;
        for (std::size_t r = 0; r < rows; ++r) {
            rowOp(data + r * stride, data + r * stride, rowBytes);
        }
        return true;
    }
    work.resize(picture.size());
    const Byte* in = picture.data();
    Byte* out = work.data();
    std::memcpy(out, in, bmp::kHeaderSize);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t start = bmp::kHeaderSize + r * stride;
        rowOp(in + start, out + start, rowBytes);
        // The last row's padding may lie past the end of a short picture; the
        // tail copy below takes whatever is there.
        if (r + 1 < rows) {
            std::memcpy(out + start + rowBytes, in + start + rowBytes, stride - rowBytes);
        }
    }
    const std::size_t pixelsEnd = bmp::kHeaderSize + (rows - 1) * stride + rowBytes;
    std::memcpy(out + pixelsEnd, in + pixelsEnd, picture.size() - pixelsEnd);
    return true;
}

// Byte-for-byte maps. Two loops so that the compiler may vectorise both: with
// distinct buffers it needs to know they do not overlap, and in place the
// read and write of a byte are the same access.
template <class ByteOp>
void mapDistinct(const Byte* __restrict in, Byte* __restrict out, std::size_t n, ByteOp op) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = op(in[i]);
    }
}

template <class ByteOp>
void mapBytes(const Byte* in, Byte* out, std::size_t n, ByteOp op) {
    if (in == out) {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = op(out[i]);
        }
    } else {
        mapDistinct(in, out, n, op);
    }
}

// Channel patterns repeat every 3 bytes; 48 bytes hold 16 whole pixels and a
// whole number of vector registers, so a per-position table of that length
// lets one byte map treat the three channels differently.
constexpr std::size_t kPatternBytes = 48;

// c becomes clamp(c, low, high) + add, modulo 256, per byte position. With
// low = 1 - s, high = 254 - s (limited to 0..255) and add = s this is
// "c + s clamped to 1..254" without leaving unsigned bytes; low 0, high 255,
// add 0 leaves a byte as it is.
struct ClampAddPattern {
    Byte low[kPatternBytes];
    Byte high[kPatternBytes];
    Byte add[kPatternBytes];
};

void setClampAdd(ClampAddPattern& pattern, std::size_t position, int offset) {
    pattern.low[position] = static_cast<Byte>(std::max(1 - offset, 0));
    pattern.high[position] = static_cast<Byte>(std::min(254 - offset, 255));
    pattern.add[position] = static_cast<Byte>(offset);
}

void clampAddChunks(const Byte* __restrict in, Byte* __restrict out, std::size_t chunks,
                    const ClampAddPattern& pattern) {
    for (std::size_t k = 0; k < chunks; ++k) {
        for (std::size_t j = 0; j < kPatternBytes; ++j) {
            const Byte c = std::min(std::max(in[j], pattern.low[j]), pattern.high[j]);
            out[j] = static_cast<Byte>(c + pattern.add[j]);
        }
        in += kPatternBytes;
        out += kPatternBytes;
    }
}

void clampAddChunksInPlace(Byte* data, std::size_t chunks, const ClampAddPattern& pattern) {
    for (std::size_t k = 0; k < chunks; ++k) {
        for (std::size_t j = 0; j < kPatternBytes; ++j) {
            const Byte c = std::min(std::max(data[j], pattern.low[j]), pattern.high[j]);
            data[j] = static_cast<Byte>(c + pattern.add[j]);
        }
        data += kPatternBytes;
    }
}

void clampAddRow(const Byte* in, Byte* out, std::size_t n, const ClampAddPattern& pattern) {
    const std::size_t chunks = n / kPatternBytes;
    if (in == out) {
        clampAddChunksInPlace(out, chunks, pattern);
    } else {
        clampAddChunks(in, out, chunks, pattern);
    }
    for (std::size_t j = chunks * kPatternBytes, p = 0; j < n; ++j, ++p) {
        const Byte c = std::min(std::max(in[j], pattern.low[p]), pattern.high[p]);
        out[j] = static_cast<Byte>(c + pattern.add[p]);
    }
}

// One pixel of a saturation increase (offset > 0). The ranking breaks ties
// the way the adjustment is defined: red is largest or smallest only when it
// is strictly so, green ranks above blue only when strictly larger. Written
// as flags rather than the nested comparisons so that it runs without
// branches; the tests hold it against the nested form.
inline void saturatePixelUp(const Byte* in, Byte* out, int offset) {
    const int blue = in[0];
    const int green = in[1];
    const int red = in[2];
    const bool redLargest = red > green && red > blue;
    const bool redSmallest = red < green && red < blue;
    const bool greenAboveBlue = green > blue;
    const int largest = std::max(red, std::max(green, blue));
    const int smallest = std::min(red, std::min(green, blue));
    // Both numerators are non-negative, so integer division truncates as the
    // double-precision quotient would.
    const int room = largest + smallest <= 255 ? smallest : 255 - largest;
    const int d = room * offset / 100;
    const int redStep = redLargest ? d : (redSmallest ? -d : 0);
    const int greenStep = (greenAboveBlue && !redLargest) ? d : (!greenAboveBlue && !redSmallest ? -d : 0);
    const int blueStep = (!greenAboveBlue && !redLargest) ? d : (greenAboveBlue && !redSmallest ? -d : 0);
    out[0] = static_cast<Byte>(blue + blueStep);
    out[1] = static_cast<Byte>(green + greenStep);
    out[2] = static_cast<Byte>(red + redStep);
}

// One pixel of a saturation decrease (offset < 0): every channel moves towards
// the middle level m = (largest + smallest) / 2. c + (c - m) * s / 100 lies
// between c and m, so it is never negative and truncating it is flooring
// (100c + (c - m) * s) / 100; the exact quotient is never closer than 1/100
// to the next integer, far beyond double rounding, so this integer form gives
// the same result as the double one.
inline void saturatePixelDown(const Byte* in, Byte* out, int offset) {
    const int blue = in[0];
    const int green = in[1];
    const int red = in[2];
    const int mid = (std::max(red, std::max(green, blue)) + std::min(red, std::min(green, blue))) / 2;
    out[0] = static_cast<Byte>((100 * blue + (blue - mid) * offset) / 100);
    out[1] = static_cast<Byte>((100 * green + (green - mid) * offset) / 100);
    out[2] = static_cast<Byte>((100 * red + (red - mid) * offset) / 100);
}

// Saturation reads and writes interleaved pixels. Baseline x86-64 cannot
// shuffle bytes within a vector, so there the compiler leaves these loops
// scalar; with SSE4.2 or AVX2 it vectorises them (AVX2: 3 to 4 times faster,
// measured). The loader picks the version that the processor can run.
// Defining PIXVANE_PIXEL_CLONES empty on the command line builds only the
// baseline version, so that it can be tested on a machine that has AVX2.
#ifndef PIXVANE_PIXEL_CLONES
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define PIXVANE_PIXEL_CLONES __attribute__((target_clones("avx2", "sse4.2", "default")))
#endif
#endif
#endif
#ifndef PIXVANE_PIXEL_CLONES
#define PIXVANE_PIXEL_CLONES
#endif

PIXVANE_PIXEL_CLONES void saturateRowUp(const Byte* __restrict in, Byte* __restrict out, std::size_t n,
                                        int offset) {
    for (std::size_t i = 0; i < n; i += 3) {
        saturatePixelUp(in + i, out + i, offset);
    }
}

PIXVANE_PIXEL_CLONES void saturateRowUpInPlace(Byte* data, std::size_t n, int offset) {
    for (std::size_t i = 0; i < n; i += 3) {
        saturatePixelUp(data + i, data + i, offset);
    }
}

PIXVANE_PIXEL_CLONES void saturateRowDown(const Byte* __restrict in, Byte* __restrict out, std::size_t n,
                                          int offset) {
    for (std::size_t i = 0; i < n; i += 3) {
        saturatePixelDown(in + i, out + i, offset);
    }
}

PIXVANE_PIXEL_CLONES void saturateRowDownInPlace(Byte* data, std::size_t n, int offset) {
    for (std::size_t i = 0; i < n; i += 3) {
        saturatePixelDown(data + i, data + i, offset);
    }
}

}  // namespace

bool AdjustSaturation(const PictureBytes& picture, PictureSize size, int offset, PictureBytes& work) {
    if (!offsetInRange(offset)) {
        return false;
    }
    if (offset == 0) {
        return adjustRows(picture, size, work, [](const Byte* in, Byte* out, std::size_t n) {
            if (in != out) {
                std::memcpy(out, in, n);
            }
        });
    }
    if (offset > 0) {
        return adjustRows(picture, size, work, [offset](const Byte* in, Byte* out, std::size_t n) {
            if (in == out) {
                saturateRowUpInPlace(out, n, offset);
            } else {
                saturateRowUp(in, out, n, offset);
            }
        });
    }
    return adjustRows(picture, size, work, [offset](const Byte* in, Byte* out, std::size_t n) {
        if (in == out) {
            saturateRowDownInPlace(out, n, offset);
        } else {
            saturateRowDown(in, out, n, offset);
        }
    });
}

bool AdjustBrightness(const PictureBytes& picture, PictureSize size, int offset, PictureBytes& work) {
    if (!offsetInRange(offset)) {
        return false;
    }
    if (offset == 0) {
        return adjustRows(picture, size, work, [](const Byte* in, Byte* out, std::size_t n) {
            if (in != out) {
                std::memcpy(out, in, n);
            }
        });
    }
    ClampAddPattern pattern;
    for (std::size_t j = 0; j < kPatternBytes; ++j) {
        setClampAdd(pattern, j, offset);
    }
    return adjustRows(picture, size, work, [&pattern](const Byte* in, Byte* out, std::size_t n) {
        clampAddRow(in, out, n, pattern);
    });
}

bool AdjustPrimaryColour(const PictureBytes& picture, PictureSize size, int offset, ColourChannel channel,
                         PictureBytes& work) {
    if (!offsetInRange(offset)) {
        return false;
    }
    ClampAddPattern pattern;
    const std::size_t chosen = static_cast<std::size_t>(channel);
    for (std::size_t j = 0; j < kPatternBytes; ++j) {
        setClampAdd(pattern, j, j % 3 == chosen ? offset : 0);
        if (j % 3 != chosen) {
            pattern.low[j] = 0;
            pattern.high[j] = 255;
        }
    }
    return adjustRows(picture, size, work, [&pattern](const Byte* in, Byte* out, std::size_t n) {
        clampAddRow(in, out, n, pattern);
    });
}

std::optional<int> contrastMeanLevel(const PictureBytes& picture, PictureSize size) {
    const std::size_t stride = bmpStride(size.width);
    if (!size.hasPixels() || !holdsPixels(picture, size, stride)) {
        return std::nullopt;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    // Per-position lanes over 48-byte chunks vectorise; folded into the three
    // channel sums every block, well before a 32-bit lane could overflow.
    constexpr std::size_t kChunksPerBlock = 4096;
    std::uint64_t sums[3] = {0, 0, 0};
    for (int r = 0; r < size.height; ++r) {
        const Byte* row = picture.data() + bmp::kHeaderSize + static_cast<std::size_t>(r) * stride;
        const std::size_t chunks = rowBytes / kPatternBytes;
        for (std::size_t first = 0; first < chunks; first += kChunksPerBlock) {
            const std::size_t last = std::min(chunks, first + kChunksPerBlock);
            std::uint32_t lanes[kPatternBytes] = {};
            for (std::size_t k = first; k < last; ++k) {
                const Byte* chunk = row + k * kPatternBytes;
                for (std::size_t j = 0; j < kPatternBytes; ++j) {
                    lanes[j] += chunk[j];
                }
            }
            for (std::size_t j = 0; j < kPatternBytes; ++j) {
                sums[j % 3] += lanes[j];
            }
        }
        for (std::size_t j = chunks * kPatternBytes; j < rowBytes; ++j) {
            sums[j % 3] += row[j];
        }
    }
    const double pixelCount = static_cast<double>(size.width) * static_cast<double>(size.height);
    const double blueMean = static_cast<double>(sums[0]) / pixelCount;
    const double greenMean = static_cast<double>(sums[1]) / pixelCount;
    const double redMean = static_cast<double>(sums[2]) / pixelCount;
    return static_cast<int>((redMean + greenMean + blueMean) / 3);
}

bool adjustContrastAround(const PictureBytes& picture, PictureSize size, int offset, int meanLevel,
                          PictureBytes& work) {
    if (!offsetInRange(offset) || meanLevel < 0 || meanLevel > 255) {
        return false;
    }
    if (offset == 0) {
        return adjustRows(picture, size, work, [](const Byte* in, Byte* out, std::size_t n) {
            if (in != out) {
                std::memcpy(out, in, n);
            }
        });
    }
    if (offset > 0) {
        const Byte mean = static_cast<Byte>(meanLevel);
        // Above or at the mean c + s, below it c - s, clamped to 1..254; c + s
        // cannot fall below 1 and c - s cannot rise above 254.
        const Byte upHigh = static_cast<Byte>(254 - offset);
        const Byte downLow = static_cast<Byte>(1 + offset);
        const Byte step = static_cast<Byte>(offset);
        return adjustRows(picture, size, work, [=](const Byte* in, Byte* out, std::size_t n) {
            mapBytes(in, out, n, [=](Byte c) -> Byte {
                const Byte up = static_cast<Byte>(std::min(c, upHigh) + step);
                const Byte down = static_cast<Byte>(std::max(c, downLow) - step);
                return c >= mean ? up : down;
            });
        });
    }
    // Towards the mean by |s| per cent of the distance: c - (c - m) * k / 100
    // for c >= m and c + (m - c) * k / 100 for c < m are both
    // (c * (100 - k) + m * k) / 100, a non-negative value that lies between c
    // and m. So truncation is integer division (see saturatePixelDown for why
    // the integer form equals the double one), the rule "never past the mean"
    // can never fire, and the sum fits 16 bits (at most 25500).
    const std::uint16_t keep = static_cast<std::uint16_t>(100 + offset);
    const std::uint16_t pull = static_cast<std::uint16_t>(meanLevel * -offset);
    return adjustRows(picture, size, work, [=](const Byte* in, Byte* out, std::size_t n) {
        mapBytes(in, out, n, [=](Byte c) -> Byte {
            const std::uint16_t scaled = static_cast<std::uint16_t>(c * keep + pull);
            return static_cast<Byte>(scaled / 100);
        });
    });
}

bool AdjustContrast(const PictureBytes& picture, PictureSize size, int offset, PictureBytes& work) {
    if (!offsetInRange(offset) || !holdsPixels(picture, size, bmpStride(size.width))) {
        return false;
    }
    const std::optional<int> mean = contrastMeanLevel(picture, size);
    if (!mean) {
        // No pixels: nothing to measure and nothing to change.
        return adjustRows(picture, size, work, [](const Byte*, Byte*, std::size_t) {});
    }
    return adjustContrastAround(picture, size, offset, *mean, work);
}

bool invertColours(const PictureBytes& picture, PictureSize size, PictureBytes& work) {
    return adjustRows(picture, size, work, [](const Byte* in, Byte* out, std::size_t n) {
        mapBytes(in, out, n, [](Byte c) -> Byte { return static_cast<Byte>(255 - c); });
    });
}

}  // namespace pixvane
