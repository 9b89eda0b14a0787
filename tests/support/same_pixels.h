#pragma once

#include <QImage>

namespace pixvane {

// Same size and the same colour at every pixel, whatever the alpha byte and
// the format's other details say (a BMP read back, a screen dump, a board).
inline bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < left.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            if ((ra[x] & 0xffffff) != (rb[x] & 0xffffff)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace pixvane
