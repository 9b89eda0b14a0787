#pragma once

#include "common/picture_bytes.h"
#include "files/format_table.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <functional>

namespace pixvane {

struct WriteOutcome {
    bool ok = false;
    QString reason;          // a short Chinese text for the user; empty when ok
    bool nameTaken = false;  // ExistingFile::Keep found a file under the name
};

// What becomes of a file already under the name: replaced (saving by hand,
// after the user agreed), or kept, with nothing written (automatic saving,
// which must never lose an earlier capture).
enum class ExistingFile { Replace, Keep };

// Writes `picture` to `path` in `format`, creating or replacing the file; every
// picture the program saves goes through here. JPEG at quality 75 (baseline,
// optimised tables), uncompressed TIFF, binary PPM, PGM (grey) and PBM (one
// bit per pixel) by Qt; PNG with 24 bits per pixel by encodePng; PCX, PICS (one Apple
// QuickDraw PICT picture) and SGI by ImageMagick; BMP as the picture's bytes.
//
// Whole or nothing: the file appears complete or not at all. On failure
// nothing is left behind and a file already under `path` keeps its bytes. A
// link under `path` is replaced by the new file, never followed. Conversion
// happens in memory, under no fixed file name anywhere (ImageMagick may keep a
// large picture's pixels in a uniquely named file of the temporary folder
// while it works, and removes it).
[[nodiscard]] WriteOutcome writePicture(const PictureBytes& picture, const QString& path,
                                        PictureFormat format, ExistingFile existing = ExistingFile::Replace);

// The same for a picture as the screen gave it: Qt's formats encode it as
// it is, without a detour through BMP bytes; BMP and ImageMagick's formats
// take it in our BMP layout.
[[nodiscard]] WriteOutcome writePicture(const QImage& picture, const QString& path, PictureFormat format,
                                        ExistingFile existing = ExistingFile::Replace);

// Like writePicture with ExistingFile::Keep, under the first free one of the
// names `nameFor(1)` … `nameFor(names)` (all in one folder): the picture is
// encoded and its file written once, then given each name in turn. `written`
// gets the name taken; `nameTaken` when every one was taken.
[[nodiscard]] WriteOutcome writePictureUnderFreeName(const PictureBytes& picture, PictureFormat format,
                                                     const std::function<QString(int)>& nameFor, int names,
                                                     QString& written);
[[nodiscard]] WriteOutcome writePictureUnderFreeName(const QImage& picture, PictureFormat format,
                                                     const std::function<QString(int)>& nameFor, int names,
                                                     QString& written);

// Why `format` cannot hold a picture of this size, or empty when it can. Only
// the format's own limits; the machine's (memory, ImageMagick's resource
// policy) are found while writing.
QString pictureTooLargeReason(PictureFormat format, int width, int height);

// Replaces `path` with a file holding `size` bytes from `data`: written as a
// new file in the same folder, flushed to the disk, then renamed over `path`.
// The file gets the permissions of any new file (0666 less the umask).
[[nodiscard]] WriteOutcome replaceFileSafely(const QString& path, const void* data, std::size_t size,
                                             ExistingFile existing = ExistingFile::Replace);

}  // namespace pixvane
