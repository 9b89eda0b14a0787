#pragma once

#include "common/picture_bytes.h"
#include "files/format_table.h"

#include <QImage>
#include <QString>

namespace pixvane {

// ImageMagick, made ready once per process.
void initialiseMagick();

// The three formats this program writes with ImageMagick (PCX, PICS as a
// QuickDraw picture, SGI), read back with it. Only the format that the
// file's name says is tried: ImageMagick is never left to guess from the
// bytes, which would open every reader it has to a file from anywhere.
// True when `format` is one of the three, whatever came of the reading;
// then `image` is the picture (Format_RGB32) or null with `problem` said.
bool readWithMagick(const PictureBytes& bytes, PictureFormat format, QImage& image, QString& problem);

}  // namespace pixvane
