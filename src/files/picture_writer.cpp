#include "files/picture_writer.h"

#include <Magick++.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace pixvane {

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeWholeFile(const QString& path, const char* data, std::size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool ok = file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size) && file.flush();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

bool encodeWithQt(const QImage& image, PictureFormat format, QByteArray& out) {
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
        case PictureFormat::Jpeg: {
            QImageWriter writer(&buffer, "jpg");
            writer.setQuality(75);
            writer.setProgressiveScanWrite(false);
            writer.setOptimizedWrite(true);
            return writer.write(image);
        }
        case PictureFormat::Png: {
            QImageWriter writer(&buffer, "png");
            return writer.write(image.convertToFormat(QImage::Format_RGB888));
        }
        case PictureFormat::Tiff: {
            QImageWriter writer(&buffer, "tiff");
            writer.setCompression(0);
            return writer.write(image);
        }
        case PictureFormat::Ppm:
            return QImageWriter(&buffer, "ppm").write(image);
        case PictureFormat::Pgm:
            return QImageWriter(&buffer, "pgm").write(image.convertToFormat(QImage::Format_Grayscale8));
        case PictureFormat::Pbm:
            return QImageWriter(&buffer, "pbm").write(image.convertToFormat(QImage::Format_Mono));
        default:
            return false;
    }
}

// ImageMagick reads and writes memory only: file names never reach it, so a
// name such as "x%d.pcx" or "png:x.sgi" means nothing special.
bool encodeWithMagick(const QByteArray& bmp, PictureFormat format, QByteArray& out) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { Magick::InitializeMagick(nullptr); });
    const char* magick = format == PictureFormat::Pcx    ? "PCX"
                         : format == PictureFormat::Pics ? "PICT"
                                                         : "SGI";
    try {
        Magick::Blob in(bmp.constData(), static_cast<std::size_t>(bmp.size()));
        Magick::Image image;
        image.magick("BMP");
        image.read(in);
        image.magick(magick);
        Magick::Blob encoded;
        image.write(&encoded);
        out = QByteArray(static_cast<const char*>(encoded.data()), static_cast<qsizetype>(encoded.length()));
        return !out.isEmpty();
    } catch (const Magick::Exception&) {
        return false;
    }
}

}  // namespace

bool writeWholeFile(const QString& path, const PictureBytes& bytes) {
    return writeWholeFile(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool replaceFileSafely(const QString& path, const PictureBytes& bytes) {
    QByteArray pattern = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        ok = std::rename(pattern.constData(), QFile::encodeName(path).constData()) == 0;
    }
    if (!ok) {
        ::unlink(pattern.constData());
    }
    return ok;
}

QString temporaryBmpPath() { return QDir(QDir::tempPath()).filePath(QStringLiteral("temp.bmp")); }

bool convertBmpFile(const QString& source, const QString& target, PictureFormat format) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bmp = in.readAll();
    QByteArray encoded;
    bool ok = false;
    switch (format) {
        case PictureFormat::Bmp:
            encoded = bmp;
            ok = true;
            break;
        case PictureFormat::Pcx:
        case PictureFormat::Pics:
        case PictureFormat::Sgi:
            ok = encodeWithMagick(bmp, format, encoded);
            break;
        default: {
            const QImage image = QImage::fromData(bmp, "BMP");
            ok = !image.isNull() && encodeWithQt(image, format, encoded);
            break;
        }
    }
    return ok && writeWholeFile(target, encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

}  // namespace pixvane
