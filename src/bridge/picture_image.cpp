/*
 * Converts between the board's Format_RGB32 images and 24-bit BMP picture bytes. imageToPicture
 * writes each image row, last row first, after the BMP header. pictureToImage and writePictureInto
 * read the header with readPictureInfo and fill image rows through unpackRows; pictureToImage
 * hands anything else to Qt's decoders. packRgb32Row and unpackBgrRow do the per-row byte work,
 * four pixels at a time.
 */
#include "bridge/picture_image.h"

#include <bit>
#include <cstring>

namespace pixvane {

// The word shifts in packRgb32Row and unpackBgrRow depend on this byte order of loaded words.
static_assert(std::endian::native == std::endian::little,
              "a 32-bit pixel 0xAARRGGBB is stored as the bytes B, G, R, A");

namespace {

std::uint32_t load(const std::uint8_t* in) {
    std::uint32_t word;
    std::memcpy(&word, in, sizeof word);
    return word;
}

void store(std::uint8_t* out, std::uint32_t word) { std::memcpy(out, &word, sizeof word); }

void unpackRows(const PictureBytes& picture, const PictureInfo& info, QImage& image) {
    for (int y = 0; y < info.height; ++y) {
        // A bottom-up picture stores its last row first: with height 3, image row 0 reads stored
        // row 2.
        const int row = info.bottomUp ? info.height - 1 - y : y;
        unpackBgrRow(picture.data() + info.pixelOffset + static_cast<std::size_t>(row) * info.stride,
                     reinterpret_cast<std::uint32_t*>(image.scanLine(y)), info.width);
    }
}

}  // namespace

PictureBytes imageToPicture(const QImage& source) {
    // ARGB32 has the same B, G, R, A byte order as RGB32, and packing drops the alpha, so either
    // format is used as it is.
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    PictureBytes picture = makePicture(width, height);
    const std::size_t stride = bmpStride(width);
    for (int y = 0; y < height; ++y) {
        // Our layout is bottom-up, so image row y goes to stored row height - 1 - y.
        packRgb32Row(image.constScanLine(y),
                     picture.data() + bmp::kHeaderSize + static_cast<std::size_t>(height - 1 - y) * stride,
                     width);
    }
    return picture;
}

QImage pictureToImage(const PictureBytes& picture) {
    PictureInfo info;
    if (!readPictureInfo(picture, info)) {
        QImage decoded;
        decoded.loadFromData(picture.data(), static_cast<int>(picture.size()));
        // A decoded JPEG or GIF may come in another format; it is converted so callers always get
        // RGB32.
        return decoded.isNull() ? decoded : decoded.convertToFormat(QImage::Format_RGB32);
    }
    QImage image(info.width, info.height, QImage::Format_RGB32);
    // A real size whose image could not be allocated returns that null image instead of writing
    // rows into it.
    if (image.isNull() && info.width > 0 && info.height > 0) {
        return image;
    }
    unpackRows(picture, info, image);
    return image;
}

bool writePictureInto(const PictureBytes& picture, QImage& image) {
    PictureInfo info;
    if (image.format() != QImage::Format_RGB32 || !readPictureInfo(picture, info) ||
        QSize(info.width, info.height) != image.size()) {
        return false;
    }
    unpackRows(picture, info, image);
    return true;
}

// Four pixels (16 bytes in) become three words (12 bytes out) and back:
// whole-word shifts keep the loops free of byte stores.
void packRgb32Row(const std::uint8_t* pixels, std::uint8_t* bgr, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4, pixels += 16, bgr += 12) {
        const std::uint32_t p0 = load(pixels);
        const std::uint32_t p1 = load(pixels + 4);
        const std::uint32_t p2 = load(pixels + 8);
        const std::uint32_t p3 = load(pixels + 12);
        // The output bytes are B0 G0 R0 B1, then G1 R1 B2 G2, then R2 B3 G3 R3.
        store(bgr, (p0 & 0x00FFFFFFu) | (p1 << 24));
        store(bgr + 4, ((p1 >> 8) & 0x0000FFFFu) | (p2 << 16));
        store(bgr + 8, ((p2 >> 16) & 0x000000FFu) | (p3 << 8));
    }
    // The leftover width % 4 pixels, e.g. one pixel for width 5, are copied byte by byte.
    for (; x < width; ++x, pixels += 4, bgr += 3) {
        bgr[0] = pixels[0];
        bgr[1] = pixels[1];
        bgr[2] = pixels[2];
    }
}

void unpackBgrRow(const std::uint8_t* bgr, std::uint32_t* pixels, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4, bgr += 12, pixels += 4) {
        const std::uint32_t a = load(bgr);
        const std::uint32_t b = load(bgr + 4);
        const std::uint32_t c = load(bgr + 8);
        // Each output pixel gets alpha 0xFF, because the BMP bytes carry no alpha.
        pixels[0] = 0xFF000000u | (a & 0x00FFFFFFu);
        pixels[1] = 0xFF000000u | (a >> 24) | ((b & 0x0000FFFFu) << 8);
        pixels[2] = 0xFF000000u | (b >> 16) | ((c & 0x000000FFu) << 16);
        pixels[3] = 0xFF000000u | (c >> 8);
    }
    for (; x < width; ++x, bgr += 3, ++pixels) {
        *pixels = 0xFF000000u | (std::uint32_t{bgr[2]} << 16) | (std::uint32_t{bgr[1]} << 8) | bgr[0];
    }
}

}  // namespace pixvane
