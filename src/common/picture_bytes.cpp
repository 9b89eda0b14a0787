/*
 * Writes and checks the headers of uncompressed 24-bit BMP pictures held in PictureBytes.
 * makePicture() sizes a zeroed buffer for the headers plus rows of bmpStride() bytes, then fills
 * the headers with writeBmpHeaders(). readPictureInfo() checks bytes the other way and reports the
 * size, row order, pixel offset and stride.
 */
#include "common/picture_bytes.h"

#include "common/little_endian.h"

#include <algorithm>

namespace pixvane {

void writeBmpHeaders(std::uint8_t* out, int width, int height) {
    // Negative sizes are taken as zero, which gives a header-only picture.
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::uint32_t imageSize =
        static_cast<std::uint32_t>(bmpStride(width) * static_cast<std::size_t>(height));
    std::fill(out, out + bmp::kHeaderSize, std::uint8_t{0});
    out[0] = 'B';
    out[1] = 'M';
    writeLe32(out + bmp::kFileSizeOffset, static_cast<std::uint32_t>(bmp::kHeaderSize) + imageSize);
    writeLe32(out + bmp::kPixelOffsetOffset, static_cast<std::uint32_t>(bmp::kHeaderSize));
    writeLe32(out + 14, static_cast<std::uint32_t>(bmp::kInfoHeaderSize));
    writeLe32(out + bmp::kWidthOffset, static_cast<std::uint32_t>(width));
    writeLe32(out + bmp::kHeightOffset, static_cast<std::uint32_t>(height));
    writeLe16(out + 26, 1);  // planes
    writeLe16(out + bmp::kBitsPerPixelOffset, 24);
    writeLe32(out + bmp::kImageSizeOffset, imageSize);
    // 96 DPI, as pixels per metre, so viewers show the picture at its size.
    writeLe32(out + 38, 3780);
    writeLe32(out + 42, 3780);
}

PictureBytes makePicture(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    PictureBytes picture(bmp::kHeaderSize + bmpStride(width) * static_cast<std::size_t>(height), 0);
    writeBmpHeaders(picture.data(), width, height);
    return picture;
}

bool readPictureInfo(const PictureBytes& picture, PictureInfo& info) {
    if (picture.size() < bmp::kHeaderSize || picture[0] != 'B' || picture[1] != 'M') {
        return false;
    }
    const std::uint8_t* p = picture.data();
    const std::uint32_t infoSize = readLe32(p + 14);
    const std::int32_t width = readLeI32(p + bmp::kWidthOffset);
    const std::int32_t height = readLeI32(p + bmp::kHeightOffset);
    const std::uint16_t bits = readLe16(p + bmp::kBitsPerPixelOffset);
    const std::uint32_t compression = readLe32(p + 30);
    const std::uint32_t offset = readLe32(p + bmp::kPixelOffsetOffset);
    // Accepts only 24 bits, no compression and an info header at least this large. INT32_MIN is
    // refused because negating it below would overflow.
    if (infoSize < bmp::kInfoHeaderSize || bits != 24 || compression != 0 || width < 0 ||
        height == INT32_MIN || offset < bmp::kHeaderSize) {
        return false;
    }
    const int rows = height < 0 ? -height : height;
    const std::size_t stride = bmpStride(width);
    // The offset is checked first, so the subtraction cannot wrap. Dividing rather than
    // multiplying keeps the row check from overflowing. A width of 0 gives stride 0, and then any
    // row count fits.
    if (offset > picture.size() ||
        (stride != 0 && (picture.size() - offset) / stride < static_cast<std::size_t>(rows))) {
        return false;
    }
    info.width = width;
    info.height = rows;
    // A negative height marks rows stored top to bottom, as BMP defines.
    info.bottomUp = height >= 0;
    info.pixelOffset = offset;
    info.stride = stride;
    return true;
}

}  // namespace pixvane
