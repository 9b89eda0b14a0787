/*
 * Reads PCX, PICT and SGI files with Magick++, naming the decoder explicitly so that no other
 * coder is tried. It first pings the blob for its dimensions and checks them against Qt's
 * allocation limit, and only then decodes it. It copies the pixels row by row into a Format_RGB32
 * QImage. Any Magick exception becomes a problem text, and the function still reports that it
 * handled the format.
 */
#include "files/magick_reader.h"

#include <QImageReader>

#include <Magick++.h>

#include <mutex>

namespace pixvane {

void initialiseMagick() {
    // std::call_once ensures that concurrent first callers initialise the library only once.
    static std::once_flag initialised;
    std::call_once(initialised, [] { Magick::InitializeMagick(nullptr); });
}

bool readWithMagick(const PictureBytes& bytes, PictureFormat format, QImage& image, QString& problem) {
    const char* magick = format == PictureFormat::Pcx    ? "PCX"
                         : format == PictureFormat::Pics ? "PICT"
                         : format == PictureFormat::Sgi  ? "SGI"
                                                         : nullptr;
    // Any other format gives false, so the caller can report its own failure instead.
    if (magick == nullptr) {
        return false;
    }
    initialiseMagick();
    image = QImage();
    try {
        const Magick::Blob blob(bytes.data(), bytes.size());
        Magick::Image picture;
        picture.quiet(true);
        picture.magick(magick);
        // The size first: within the same limit as every other picture.
        picture.ping(blob);
        const auto width = static_cast<qint64>(picture.columns());
        const auto height = static_cast<qint64>(picture.rows());
        // The limit is in megabytes at 4 bytes a pixel: 256 gives 268435456 bytes, so 8192 × 8192
        // passes and 8192 × 8193 is refused. A limit of 0 skips the check.
        const qint64 allocation = qint64{QImageReader::allocationLimit()} * 1024 * 1024;
        if (width <= 0 || height <= 0) {
            problem = QStringLiteral("不是可以读取的图片");
            return true;
        }
        if (allocation > 0 && width * height * 4 > allocation) {
            problem = QStringLiteral("图片太大（%1 × %2 像素）").arg(width).arg(height);
            return true;
        }
        picture.read(blob);
        QImage read(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
        // A null image here means the buffer could not be allocated.
        if (read.isNull()) {
            problem = QStringLiteral("内存不足");
            return true;
        }
        for (int y = 0; y < read.height(); ++y) {
            // Format_RGB32 is 0xffRRGGBB: B, G, R, A in memory.
            picture.write(0, y, static_cast<std::size_t>(width), 1, "BGRA", Magick::CharPixel,
                          read.scanLine(y));
        }
        // The function moves the finished image out only after every row has been written.
        image = std::move(read);
    } catch (const Magick::Exception&) {
        problem = QStringLiteral("文件已损坏，读不出图像数据");
        // Clears any partial result, so that a failure always leaves a null image together with
        // the problem.
        image = QImage();
    }
    return true;
}

}  // namespace pixvane
