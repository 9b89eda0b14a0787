/*
 * Converts between QImage and PictureBytes that hold three-byte blue-green-red pixels stored
 * bottom-up after a header. imageToPicture packs 32-bit scan lines into those rows. pictureToImage
 * and writePictureInto unpack the rows into opaque RGB32 pixels, the latter into an image the
 * caller already has.
 */
#include "platform/picture_image.h"

#include <bit>
#include <cstring>

namespace pixvane {

static_assert(std::endian::native == std::endian::little,
              "a 32-bit pixel 0xAARRGGBB is stored as the bytes B, G, R, A");

namespace {

std::uint32_t load(const std::uint8_t* in) {
    std::uint32_t word;
    std::memcpy(&word, in, sizeof word);
    return word;
}

void store(std::uint8_t* out, std::uint32_t word) { std::memcpy(out, &word, sizeof word); }

// 32-bit pixels to blue-green-red: four pixels (16 bytes) become three words
// (12 bytes), so the loop stores no single bytes.
void packRow(const std::uint32_t* in, std::uint8_t* out, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4, in += 4, out += 12) {
        // Byte layout for one group of four pixels: the first word holds B0 G0 R0 B1, the second
        // G1 R1 B2 G2, and the third R2 B3 G3 R3. Each pixel's alpha byte is shifted out.
        store(out, (in[0] & 0x00FFFFFFu) | (in[1] << 24));
        store(out + 4, ((in[1] >> 8) & 0x0000FFFFu) | (in[2] << 16));
        store(out + 8, ((in[2] >> 16) & 0x000000FFu) | (in[3] << 8));
    }
    // Pixels left over when the width is not a multiple of four are written byte by byte; width
    // 10, for example, leaves two.
    for (; x < width; ++x, ++in, out += 3) {
        out[0] = static_cast<std::uint8_t>(*in);
        out[1] = static_cast<std::uint8_t>(*in >> 8);
        out[2] = static_cast<std::uint8_t>(*in >> 16);
    }
}

// The other way, opaque: three words make four pixels.
void unpackRow(const std::uint8_t* in, std::uint32_t* out, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4, in += 12, out += 4) {
        const std::uint32_t a = load(in);
        const std::uint32_t b = load(in + 4);
        const std::uint32_t c = load(in + 8);
        // This is the reverse split of packRow. Alpha is set to 0xFF because the stored bytes
        // carry none.
        out[0] = 0xFF000000u | (a & 0x00FFFFFFu);
        out[1] = 0xFF000000u | (a >> 24) | ((b & 0x0000FFFFu) << 8);
        out[2] = 0xFF000000u | (b >> 16) | ((c & 0x000000FFu) << 16);
        out[3] = 0xFF000000u | (c >> 8);
    }
    for (; x < width; ++x, in += 3, ++out) {
        *out = 0xFF000000u | (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[1]} << 8) | in[0];
    }
}

void unpackRows(const PictureBytes& picture, const PictureInfo& info, QImage& image) {
    for (int y = 0; y < info.height; ++y) {
        // Bottom-up rows are read last-first, so image row 0 is the top; with height 3, y 0 reads
        // stored row 2.
        const int row = info.bottomUp ? info.height - 1 - y : y;
        unpackRow(picture.data() + info.pixelOffset + static_cast<std::size_t>(row) * info.stride,
                  reinterpret_cast<std::uint32_t*>(image.scanLine(y)), info.width);
    }
}

}  // namespace

PictureBytes imageToPicture(const QImage& source) {
    // Any other format is converted to RGB32 so that every scan line is a run of 32-bit words.
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    PictureBytes picture = makePicture(width, height);
    const std::size_t stride = bmpStride(width);
    for (int y = 0; y < height; ++y) {
        packRow(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
                picture.data() + bmp::kHeaderSize + static_cast<std::size_t>(height - 1 - y) * stride, width);
    }
    return picture;
}

QImage pictureToImage(const PictureBytes& picture) {
    PictureInfo info;
    // Bytes that readPictureInfo rejects go to Qt's decoders. A null result is returned as it is,
    // and anything else is returned as RGB32.
    if (!readPictureInfo(picture, info)) {
        QImage decoded;
        decoded.loadFromData(picture.data(), static_cast<int>(picture.size()));
        return decoded.isNull() ? decoded : decoded.convertToFormat(QImage::Format_RGB32);
    }
    QImage image(info.width, info.height, QImage::Format_RGB32);
    // A null image despite a positive size means allocation failed, so it is returned without
    // being written.
    if (image.isNull() && info.width > 0 && info.height > 0) {
        return image;
    }
    unpackRows(picture, info, image);
    return image;
}

bool writePictureInto(const PictureBytes& picture, QImage& image) {
    PictureInfo info;
    // Only an RGB32 image of exactly the picture's size is filled. Otherwise the function answers
    // false and the image is left as it was.
    if (image.format() != QImage::Format_RGB32 || !readPictureInfo(picture, info) ||
        QSize(info.width, info.height) != image.size()) {
        return false;
    }
    unpackRows(picture, info, image);
    return true;
}

}  // namespace pixvane
