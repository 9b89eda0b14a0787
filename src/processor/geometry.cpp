#include "processor/geometry.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace pixvane {
namespace {

using Byte = std::uint8_t;

// Square tiles of this many pixels keep the rows a turn reads from, and the
// rows it writes to, in the first-level cache while a tile is copied.
constexpr int kTilePixels = 32;

inline void copyPixel(const Byte* from, Byte* to) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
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
        // In storage rows (r counts from the bottom): clockwise, source row r,
        // column x goes to row W - 1 - x, column r; counter-clockwise to row
        // x, column H - 1 - r.
        const Byte* srcData = picture.data() + bmp::kHeaderSize;
        const int width = size.width;
        const int height = size.height;
        for (int x0 = 0; x0 < width; x0 += kTilePixels) {
            const int x1 = std::min(width, x0 + kTilePixels);
            for (int r0 = 0; r0 < height; r0 += kTilePixels) {
                const int r1 = std::min(height, r0 + kTilePixels);
                for (int x = x0; x < x1; ++x) {
                    const Byte* srcColumn = srcData + static_cast<std::size_t>(x) * 3;
                    Byte* dstRow =
                        dstData + static_cast<std::size_t>(Clockwise ? width - 1 - x : x) * dstStride;
                    for (int r = r0; r < r1; ++r) {
                        const int column = Clockwise ? r : height - 1 - r;
                        copyPixel(srcColumn + static_cast<std::size_t>(r) * srcStride,
                                  dstRow + static_cast<std::size_t>(column) * 3);
                    }
                }
            }
        }
    });
    return true;
}

// Copies one row of `pixels` pixels with their order reversed.
void reverseRow(const Byte* from, Byte* to, std::size_t pixels) {
    Byte* last = to + (pixels - 1) * 3;
    for (std::size_t x = 0; x < pixels; ++x) {
        copyPixel(from + x * 3, last - x * 3);
    }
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

int angleAfterPress(int angle, bool clockwise) {
    const int next = clockwise ? angle + 90 : angle - 90;
    return next > 270 || next < -270 ? 0 : next;
}

PendingTurn pendingTurnForAngle(int angle) {
    switch (angle) {
        case 90:
        case -270:
            return PendingTurn::Clockwise;
        case -90:
        case 270:
            return PendingTurn::CounterClockwise;
        case 180:
        case -180:
            return PendingTurn::HalfTurn;
        default:
            return PendingTurn::None;
    }
}

}  // namespace pixvane
