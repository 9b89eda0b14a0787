#pragma once

#include <QByteArray>
#include <QImage>

namespace pixvane {

// The picture as a PNG file of 8-bit RGB (its alpha, if any, dropped as
// converting to Format_RGB32 drops it), with a pHYs chunk when the picture
// has a resolution, appended to `out`. Each row takes whichever of the five
// PNG filters leaves the smallest sum of byte magnitudes (what libpng
// does), and the rows are compressed in one piece by libdeflate. False when
// memory ran short; `out` may then hold part of a file.
[[nodiscard]] bool encodePng(const QImage& picture, QByteArray& out);

}  // namespace pixvane
