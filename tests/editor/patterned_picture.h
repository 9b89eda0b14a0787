#pragma once

#include <QImage>

namespace pixvane {

// Distinct colours at every pixel: a shifted or rescaled picture shows.
inline QImage patterned(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256));
        }
    }
    return picture;
}

}  // namespace pixvane
