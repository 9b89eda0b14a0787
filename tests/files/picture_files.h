#pragma once

// Pictures and checks shared by the picture-file tests.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

namespace pixvane {

// 37 x 23, every pixel its own colour (so readers call it true colour), with
// pure red, green and blue in three corners.
inline QImage samplePicture() {
    QImage picture(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            picture.setPixelColor(x, y, QColor(x * 6 + 10, y * 10 + 5, (x * 23 + y) % 200 + 20));
        }
    }
    picture.setPixelColor(0, 0, QColor(255, 0, 0));
    picture.setPixelColor(36, 0, QColor(0, 255, 0));
    picture.setPixelColor(0, 22, QColor(0, 0, 255));
    return picture;
}

// Random colours from a fixed seed: no format compresses them much.
inline QImage noisePicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random(20240611);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
    }
    return picture;
}

// ImageMagick's reading of the file (by full path: a `convert` or `identify`
// earlier on PATH may be something else).
inline QString identify(const QString& path, const QString& format = QStringLiteral("%w %h %[type]")) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), format, path});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Every name in `folder`, hidden ones included, sorted.
inline QStringList entriesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace pixvane
