#pragma once

#include "common/picture_bytes.h"

#include <QImage>

namespace pixvane {

// The board keeps its pixels as QImage::Format_RGB32 (what X delivers and what
// paints fastest); pictures leave it as our 24-bit BMP layout.
PictureBytes imageToPicture(const QImage& image);

// Reads a 24-bit BMP of our layout, or any BMP, JPEG or GIF Qt can decode.
// Returns a null image when the bytes hold no picture.
QImage pictureToImage(const PictureBytes& picture);

}  // namespace pixvane
