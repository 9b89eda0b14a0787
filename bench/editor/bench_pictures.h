#pragma once

// What the editor's benchmarks draw on and type.

#include <QImage>
#include <QString>

namespace pixvane {

// A 3840 x 2160 picture, its pixels all different nearby.
inline QImage fourK() {
    QImage picture(3840, 2160, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            row[x] = qRgb(x & 255, y & 255, (x + y) & 255);
        }
    }
    return picture;
}

// A text of `characters` characters, in lines of 80 (Chinese and Latin
// mixed), as a long paste brings it.
inline QString longText(int characters) {
    const QString pattern = QStringLiteral("文字标注 Pixvane 的长文本测试，");
    QString text;
    text.reserve(characters);
    for (int i = 0; text.size() < characters; ++i) {
        text += i % 80 == 79 ? QChar(u'\n') : pattern[i % pattern.size()];
    }
    return text;
}

}  // namespace pixvane
