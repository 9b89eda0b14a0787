#pragma once

#include "common/picture_bytes.h"
#include "files/format_table.h"

#include <QString>

namespace pixvane {

// Writes `bytes` as the whole file `path`, creating or replacing it. False
// when the file could not be written completely.
bool writeWholeFile(const QString& path, const PictureBytes& bytes);

// Replaces `path` by writing a new file beside it and renaming it into place.
// For the shared temporary folder: a link planted under the name is replaced,
// never followed.
bool replaceFileSafely(const QString& path, const PictureBytes& bytes);

// "temp.bmp" in the system's temporary folder: the picture is put there on its
// way to any format other than BMP.
QString temporaryBmpPath();

// Reads the BMP file `source` and writes it to `target` in `format`:
// JPEG at quality 75 (baseline, optimised tables), PNG with 24 bits per pixel,
// uncompressed TIFF, binary PPM, PGM (grey) and PBM (one bit per pixel) by Qt;
// PCX, PICS (one Apple QuickDraw PICT picture) and SGI by ImageMagick. False
// when the source cannot be read or the target not written.
bool convertBmpFile(const QString& source, const QString& target, PictureFormat format);

}  // namespace pixvane
