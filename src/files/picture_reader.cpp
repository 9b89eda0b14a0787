#include "files/picture_reader.h"

#include "bridge/picture_image.h"
#include "common/error_text.h"
#include "common/picture_damage.h"
#include "common/regular_file.h"
#include "files/format_table.h"
#include "files/magick_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace pixvane {

namespace {

// What libjpeg fills a cut JPEG with, and so what stands for "missing"
// everywhere.
constexpr QRgb kMissingGrey = 0xFF808080u;

QString openingReason(const RegularFileRead& read) {
    switch (read.problem) {
        case RegularFileProblem::NotRegular:
            return QStringLiteral("这不是普通的文件");
        case RegularFileProblem::TooLarge:
            return QStringLiteral("文件太大");
        case RegularFileProblem::CannotOpen:
        case RegularFileProblem::ReadFailed:
            break;
        case RegularFileProblem::None:
            return QString();
    }
    switch (read.error) {
        case ENOENT:
            return QStringLiteral("文件不存在");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有读取这个文件的权限");
        case EIO:
            return QStringLiteral("读取磁盘时出错");
        default:
            return QString::fromStdString(systemErrorText(read.error));
    }
}

bool allPixelsAre(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != colour) {
                return false;
            }
        }
    }
    return true;
}

OpenedPicture refused(const QString& reason) {
    OpenedPicture opened;
    opened.problem = reason;
    return opened;
}

}  // namespace

OpenedPicture readPictureFile(const QString& path) {
    // Qt refuses to decode pictures above its allocation limit (in
    // megabytes, as 32-bit pixels); a file holding one takes at most about
    // as much, and a text format (PPM written out in digits) up to about
    // four times that.
    const std::uint64_t limit = std::uint64_t(std::max(QImageReader::allocationLimit(), 1)) * 4 * 1024 * 1024;
    PictureBytes bytes;
    const RegularFileRead read = readRegularFile(QFile::encodeName(path).toStdString(), limit, bytes);
    if (read.problem != RegularFileProblem::None) {
        return refused(openingReason(read));
    }

    QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&view);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt gives a BMP stored top-down a negative height.
    const QSize given = reader.size();
    const QSize size(given.width(), given.height() < 0 && given.height() > std::numeric_limits<int>::min()
                                        ? -given.height()
                                        : given.height());
    const qint64 allocation = qint64{QImageReader::allocationLimit()} * 1024 * 1024;
    if (size.isValid() && allocation > 0 && qint64{size.width()} * size.height() * 4 > allocation) {
        return refused(QStringLiteral("图片太大（%1 × %2 像素）").arg(size.width()).arg(size.height()));
    }
    const PictureDamage damage = findPictureDamage(bytes);
    const QString nothingLeft = QStringLiteral("文件已损坏，没有可以显示的图像数据");
    if (damage.kind == PictureDamage::Kind::NothingLeft) {
        return refused(nothingLeft);
    }
    QImage image = reader.read();
    PictureFormat named{};
    QString magickProblem;
    if (image.isNull() && !size.isValid() &&
        formatForExtension(extensionOf(QFile::encodeName(path).toStdString()), named) &&
        readWithMagick(bytes, named, image, magickProblem)) {
        // A format Qt has no reader for, which this program writes itself.
        if (image.isNull()) {
            return refused(magickProblem);
        }
        OpenedPicture opened;
        opened.bytes = imageToPicture(image);
        opened.image = std::move(image);
        return opened;
    }
    if (image.isNull()) {
        // A header Qt could read, and then no picture: the rest is damaged
        // or missing (Qt's PNG, TIFF and PPM readers refuse a cut file).
        return refused(size.isValid() ? QStringLiteral("文件已损坏，读不出图像数据")
                                      : QStringLiteral("不是可以读取的图片"));
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return refused(QStringLiteral("内存不足"));
    }

    OpenedPicture opened;
    if (damage.kind == PictureDamage::Kind::Cut) {
        if (damage.rows > 0) {
            // Qt leaves the rows it could not read as the memory happened to
            // be; they are the top ones when the rows are stored bottom-up.
            const int missing = image.height() - damage.wholeRows;
            const int first = damage.wholeRowsAtBottom ? 0 : damage.wholeRows;
            for (int y = first; y < first + missing && y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                std::fill(line, line + image.width(), kMissingGrey);
            }
            opened.problem =
                QStringLiteral("文件不完整，%1 行中只有 %2 行完好").arg(damage.rows).arg(damage.wholeRows);
        } else if (allPixelsAre(image, kMissingGrey)) {
            return refused(nothingLeft);
        } else {
            opened.problem = QStringLiteral("文件不完整，图像数据中途中断");
        }
        opened.damaged = true;
        opened.bytes = imageToPicture(image);
    } else {
        opened.bytes = std::move(bytes);
    }
    opened.image = std::move(image);
    return opened;
}

}  // namespace pixvane
