#pragma once

#include "common/picture_bytes.h"

#include <QImage>
#include <QString>

namespace pixvane {

// A picture file as the processor opens it.
struct OpenedPicture {
    // The picture to show (Format_RGB32); null when the file is refused.
    QImage image;
    // The file's bytes as read; for a damaged file, the picture as shown
    // (so that showing it again gives the same pixels).
    PictureBytes bytes;
    // Why the file is refused, or, when `damaged`, what is wrong with the
    // picture shown: a short Chinese text for the user.
    QString problem;
    // Part of the picture is missing from the file; the part that is not
    // there is flat grey (BMP, JPEG) or what Qt's reader fills in (black for
    // a GIF).
    bool damaged = false;
};

// Reads the picture file at `path`: only a regular file (a FIFO or a device
// is refused without waiting or reading), decoded by Qt within its
// allocation limit. A file cut short is told: refused when none of its
// pixels are left, otherwise shown with what is missing painted grey rather
// than whatever the decoder left there.
OpenedPicture readPictureFile(const QString& path);

}  // namespace pixvane
