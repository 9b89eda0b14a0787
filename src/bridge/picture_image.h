#pragma once

#include "common/picture_bytes.h"

#include <QImage>

#include <cstdint>

namespace pixvane {

// The board keeps its pixels as QImage::Format_RGB32 (what X delivers and what
// paints fastest); pictures leave it as our 24-bit BMP layout.
PictureBytes imageToPicture(const QImage& image);

// Reads a 24-bit BMP of our layout, or any BMP, JPEG or GIF Qt can decode.
// Returns a null image when the bytes hold no picture.
QImage pictureToImage(const PictureBytes& picture);

// Converts a 24-bit BMP of exactly `image`'s size into `image`
// (Format_RGB32) in place, without a new image. False, leaving `image` as it
// was, for anything else.
bool writePictureInto(const PictureBytes& picture, QImage& image);

// One row of `width` 32-bit pixels (the bytes blue, green, red, alpha, as
// Format_RGB32 stores them) as blue-green-red bytes; the alpha is dropped.
void packRgb32Row(const std::uint8_t* pixels, std::uint8_t* bgr, int width);
// One row of blue-green-red bytes as opaque 32-bit pixels.
void unpackBgrRow(const std::uint8_t* bgr, std::uint32_t* pixels, int width);

}  // namespace pixvane
