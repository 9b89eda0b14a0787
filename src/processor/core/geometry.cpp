#include "processor/core/geometry.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace pixvane {
namespace {

using Byte = std::uint8_t;

// The turns copy square tiles of this many pixels, so that the source rows a
// tile reads and the destination rows it writes stay in the first-level cache
// until the tile is done (16 measured best of 8 to 64).
constexpr int kTilePixels = 16;

inline void copyPixel(const Byte* from, Byte* to) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// Copies `count` (at least 1) pixels to consecutive destination pixels, the
// i-th taken from `from + i * step` bytes. A pixel is moved as one 4-byte
// load and store rather than three byte copies: the store's fourth byte falls
// on the next destination pixel, which is written right after, and the last
// pixel is stored as 3 bytes so that nothing past the run is touched. A load
// reads 4 bytes only where the byte after the pixel lies before `readEnd`.
inline void copyPixelRun(const Byte* from, std::ptrdiff_t step, Byte* to, int count, const Byte* readEnd) {
    for (int i = 1; i < count; ++i) {
        std::uint32_t value;
        if (readEnd - from >= 4) {
            std::memcpy(&value, from, 4);
        } else {
            value = static_cast<std::uint32_t>(from[0]) | (static_cast<std::uint32_t>(from[1]) << 8) |
                    (static_cast<std::uint32_t>(from[2]) << 16);
        }
        std::memcpy(to, &value, 4);
        from += step;
        to += 3;
    }
    copyPixel(from, to);
}

// Row stride of the source as the turns read it: the snapshot's pixel-data
// size divided by the height. 0 for a picture without rows.
std::size_t strideFromHeader(const PictureBytes& picture, PictureSize size) {
    if (size.height <= 0) {
        return 0;
    }
    return readLe32(picture.data() + bmp::kImageSizeOffset) / static_cast<std::size_t>(size.height);
}

// Builds into a scratch picture when the caller asked for the result in place
// of the source, so that the source stays readable while it is built.
template <class Build>
void buildInto(const PictureBytes& picture, PictureBytes& out, Build build) {
    if (&out == &picture) {
        PictureBytes scratch;
        build(scratch);
        out.swap(scratch);
    } else {
        build(out);
    }
}

template <bool Clockwise>
bool quarterTurn(const PictureBytes& picture, PictureSize size, PictureBytes& turned) {
    if (size.width < 0 || size.height < 0 || picture.size() < bmp::kHeaderSize) {
        return false;
    }
    const std::size_t srcStride = strideFromHeader(picture, size);
    if (!holdsPixels(picture, size, srcStride)) {
        return false;
    }
    const PictureSize newSize = quarterTurnedSize(size);
    const std::size_t dstStride = bmpStride(newSize.width);
    const std::size_t dstRowBytes = static_cast<std::size_t>(newSize.width) * 3;
    const std::size_t imageSize = dstStride * static_cast<std::size_t>(newSize.height);
    if (imageSize > std::numeric_limits<std::uint32_t>::max() - bmp::kHeaderSize) {
        return false;
    }
    buildInto(picture, turned, [&](PictureBytes& out) {
        out.resize(bmp::kHeaderSize + imageSize);
        Byte* dstData = out.data() + bmp::kHeaderSize;
        writeBmpHeaders(out.data(), newSize.width, newSize.height);
        writeLe32(out.data() + bmp::kFileSizeOffset, static_cast<std::uint32_t>(out.size()));
        writeLe32(out.data() + bmp::kImageSizeOffset, static_cast<std::uint32_t>(imageSize));
        if (dstStride > dstRowBytes) {
            for (int row = 0; row < newSize.height; ++row) {
                std::memset(dstData + row * dstStride + dstRowBytes, 0, dstStride - dstRowBytes);
            }
        }
        // In storage rows (counted from the bottom): destination row d, column
        // c comes clockwise from source row c, column W - 1 - d, and
        // counter-clockwise from source row H - 1 - c, column d. Along a
        // destination row the source steps one row up or down.
        const Byte* srcData = picture.data() + bmp::kHeaderSize;
        const Byte* srcEnd = picture.data() + picture.size();
        const int width = size.width;
        const int height = size.height;
        const std::ptrdiff_t step =
            Clockwise ? static_cast<std::ptrdiff_t>(srcStride) : -static_cast<std::ptrdiff_t>(srcStride);
        for (int d0 = 0; d0 < width; d0 += kTilePixels) {
            const int d1 = std::min(width, d0 + kTilePixels);
            for (int c0 = 0; c0 < height; c0 += kTilePixels) {
                const int c1 = std::min(height, c0 + kTilePixels);
                const std::size_t firstSrcRow = static_cast<std::size_t>(Clockwise ? c0 : height - 1 - c0);
                for (int d = d0; d < d1; ++d) {
                    const std::size_t srcColumn = static_cast<std::size_t>(Clockwise ? width - 1 - d : d);
                    copyPixelRun(
                        srcData + firstSrcRow * srcStride + srcColumn * 3, step,
                        dstData + static_cast<std::size_t>(d) * dstStride + static_cast<std::size_t>(c0) * 3,
                        c1 - c0, srcEnd);
                }
            }
        }
    });
    return true;
}

// Copies one row of `pixels` (at least 1) pixels with their order reversed.
void reverseRow(const Byte* from, Byte* to, std::size_t pixels) {
    const Byte* rowEnd = from + pixels * 3;
    copyPixelRun(rowEnd - 3, -3, to, static_cast<int>(pixels), rowEnd);
}

// Copies everything of `picture` that is not pixel data of `size` (header,
// padding, trailing bytes) into `out`, which has the same length.
void copyAllButPixels(const PictureBytes& picture, PictureSize size, std::size_t stride, PictureBytes& out) {
    if (!size.hasPixels()) {
        std::copy(picture.begin(), picture.end(), out.begin());
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    std::memcpy(out.data(), picture.data(), bmp::kHeaderSize);
    std::size_t pos = bmp::kHeaderSize + rowBytes;
    for (int r = 1; r < size.height; ++r) {
        std::memcpy(out.data() + pos, picture.data() + pos, stride - rowBytes);
        pos += stride;
    }
    std::memcpy(out.data() + pos, picture.data() + pos, picture.size() - pos);
}

}  // namespace

bool RotateClockwise(const PictureBytes& picture, PictureSize size, PictureBytes& turned) {
    return quarterTurn<true>(picture, size, turned);
}

bool RotateCounterClockwise(const PictureBytes& picture, PictureSize size, PictureBytes& turned) {
    return quarterTurn<false>(picture, size, turned);
}

bool Rotate180(const PictureBytes& picture, PictureSize size, PictureBytes& turned) {
    if (size.width < 0 || size.height < 0 || picture.size() < bmp::kHeaderSize) {
        return false;
    }
    const std::size_t stride = strideFromHeader(picture, size);
    if (!holdsPixels(picture, size, stride)) {
        return false;
    }
    // The new picture is as long as the size field says; a field larger than
    // the picture itself is no snapshot and would only make us allocate it.
    const std::size_t imageSize = readLe32(picture.data() + bmp::kImageSizeOffset);
    if (imageSize > picture.size() - bmp::kHeaderSize) {
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    buildInto(picture, turned, [&](PictureBytes& out) {
        out.resize(bmp::kHeaderSize + imageSize);
        std::memcpy(out.data(), picture.data(), bmp::kHeaderSize);
        Byte* dstData = out.data() + bmp::kHeaderSize;
        const Byte* srcData = picture.data() + bmp::kHeaderSize;
        const std::size_t rows = static_cast<std::size_t>(size.height);
        for (std::size_t r = 0; r < rows; ++r) {
            Byte* dstRow = dstData + (rows - 1 - r) * stride;
            if (rowBytes > 0) {
                reverseRow(srcData + r * stride, dstRow, static_cast<std::size_t>(size.width));
            }
            std::memset(dstRow + rowBytes, 0, stride - rowBytes);
        }
        // A size field that is not a whole number of rows leaves bytes after
        // the last row; they are part of the zeroed pixel data too.
        const std::size_t written = rows * stride;
        std::memset(dstData + written, 0, imageSize - written);
    });
    return true;
}

bool mirrorLeftRight(const PictureBytes& picture, PictureSize size, PictureBytes& mirrored) {
    const std::size_t stride = bmpStride(size.width);
    if (!holdsPixels(picture, size, stride)) {
        return false;
    }
    buildInto(picture, mirrored, [&](PictureBytes& out) {
        out.resize(picture.size());
        copyAllButPixels(picture, size, stride, out);
        for (int r = 0; r < size.height; ++r) {
            const std::size_t start = bmp::kHeaderSize + static_cast<std::size_t>(r) * stride;
            if (size.width > 0) {
                reverseRow(picture.data() + start, out.data() + start, static_cast<std::size_t>(size.width));
            }
        }
    });
    return true;
}

bool mirrorTopBottom(const PictureBytes& picture, PictureSize size, PictureBytes& mirrored) {
    const std::size_t stride = bmpStride(size.width);
    if (!holdsPixels(picture, size, stride)) {
        return false;
    }
    buildInto(picture, mirrored, [&](PictureBytes& out) {
        out.resize(picture.size());
        copyAllButPixels(picture, size, stride, out);
        const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
        const std::size_t rows = static_cast<std::size_t>(size.height);
        for (std::size_t r = 0; r < rows && rowBytes > 0; ++r) {
            std::memcpy(out.data() + bmp::kHeaderSize + (rows - 1 - r) * stride,
                        picture.data() + bmp::kHeaderSize + r * stride, rowBytes);
        }
    });
    return true;
}

bool ApplyPendingFlips(const PictureBytes& picture, PictureSize size, bool flipHorizontal, bool flipVertical,
                       PictureBytes& flipped) {
    if (!holdsPixels(picture, size, bmpStride(size.width))) {
        return false;
    }
    if (&flipped != &picture) {
        flipped = picture;
    }
    if (flipVertical) {
        mirrorTopBottom(flipped, size, flipped);
    }
    if (flipHorizontal) {
        mirrorLeftRight(flipped, size, flipped);
    }
    return true;
}

}  // namespace pixvane
