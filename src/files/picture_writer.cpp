#include "files/picture_writer.h"

#include "bridge/file_name.h"
#include "bridge/picture_image.h"
#include "common/error_text.h"
#include "common/whole_file.h"
#include "files/magick_reader.h"
#include "files/png_encoding.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <Magick++.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace pixvane {

namespace {

constexpr std::uint64_t kLargestFourGigabyteFile = 0xffffffffu;

const char* formatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp:
            return "BMP";
        case PictureFormat::Jpeg:
            return "JPEG";
        case PictureFormat::Tiff:
            return "TIFF";
        case PictureFormat::Png:
            return "PNG";
        case PictureFormat::Ppm:
            return "PPM";
        case PictureFormat::Pgm:
            return "PGM";
        case PictureFormat::Pbm:
            return "PBM";
        case PictureFormat::Pcx:
            return "PCX";
        case PictureFormat::Pics:
            return "PICS";
        case PictureFormat::Sgi:
            return "SGI";
    }
    return "";
}

WriteOutcome failure(const QString& reason) { return {false, reason}; }

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The first folder of `folder`'s path, from the root down, that exists but is
// no folder: what ENOTDIR is about. Empty when there is none (any more).
std::string firstNonFolderOf(const std::string& folder) {
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        std::string part = folder.substr(0, end);
        struct stat status {};
        if (!part.empty() && ::stat(part.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
            return part;
        }
        if (end == std::string::npos) {
            return {};
        }
    }
}

QString nameTooLongReason(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::size_t nameLength = path.size() - (slash == std::string::npos ? 0 : slash + 1);
    const long nameMax = ::pathconf(folderOf(path).c_str(), _PC_NAME_MAX);
    if (nameLength > static_cast<std::size_t>(nameMax > 0 ? nameMax : NAME_MAX)) {
        return QStringLiteral("文件名太长");
    }
    if (path.size() >= PATH_MAX) {
        return QStringLiteral("路径太长");
    }
    return QStringLiteral("路径中有文件夹的名字太长");
}

// The cause of a failed replaceFileWhole, for the user. The same errno can
// mean different things, so the step and, where needed, the folder as it is
// now decide the text.
QString reasonForError(int error, WholeFileStep step, const std::string& path) {
    switch (error) {
        case EACCES:
        case EPERM:
            // Creating our new file worked, so the folder is writable: it is
            // the old file that may not be replaced (another user's file in
            // a shared folder such as /tmp, or an immutable one).
            return step == WholeFileStep::Rename ? QStringLiteral("没有替换已有文件的权限")
                                                 : QStringLiteral("没有写入这个文件夹的权限");
        case EROFS:
            return QStringLiteral("这个文件夹所在的磁盘是只读的");
        case ENOENT: {
            // Also what file systems such as /proc say to a new file in a
            // folder that is there.
            struct stat status {};
            const std::string folder = folderOf(path);
            return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
                       ? QStringLiteral("这个文件夹不能新建文件")
                       : QStringLiteral("文件夹不存在");
        }
        case ENOTDIR: {
            const std::string part = firstNonFolderOf(folderOf(path));
            return part.empty() ? QStringLiteral("路径中有一项不是文件夹")
                                : QStringLiteral("“%1”不是文件夹").arg(fileNameFromBytes(part));
        }
        case EISDIR:
            return QStringLiteral("已有同名的文件夹");
        case ENAMETOOLONG:
            return nameTooLongReason(path);
        case EBUSY:
            return QStringLiteral("这个文件正被系统占用（挂载点），不能替换");
        case EINVAL:
            return QStringLiteral("文件名中有这个磁盘不允许的字符");
        default:
            // Nothing about the picture's file in particular: the system's
            // reason in the words every other message uses.
            return QString::fromStdString(systemErrorText(error));
    }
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
        case PictureFormat::Png:
            // Not Qt's writer: ours makes the same kind of file (8-bit RGB,
            // each row's filter chosen as libpng chooses it) in about half
            // the time, no larger (png_encoding.cpp says why).
            return encodePng(image, out);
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

// Where the encoded bytes go: a file under one name, or the first free one
// of several.
using StoreBytes = std::function<WriteOutcome(const void* data, std::size_t size)>;

WriteOutcome writeWithQt(const PictureBytes& picture, PictureFormat format, const StoreBytes& store) {
    QByteArray encoded;
    {
        // Built directly, not by QImage::fromData: Qt's readers refuse
        // pictures above 256 MB, a 10000 x 7000 screen grab among them.
        const QImage image = pictureToImage(picture);
        if (image.isNull()) {
            return failure(QStringLiteral("内存不足，无法转换这张图片"));
        }
        if (!encodeWithQt(image, format, encoded) || encoded.isEmpty()) {
            return failure(QStringLiteral("无法转换为 %1 格式").arg(QLatin1String(formatName(format))));
        }
    }
    return store(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

// ImageMagick works on memory only: file names never reach it, so a name such
// as "x%d.pcx" or "png:x.sgi" means nothing special. A large picture's pixels
// may go to a file of its own in the temporary folder while it works (Debian's
// policy gives it 256 MB of memory); that file has a unique name and goes with
// the image.
WriteOutcome writeWithMagick(const PictureBytes& picture, const PictureInfo& info, PictureFormat format,
                             const StoreBytes& store) {
    initialiseMagick();

    // The machine's resource policy (/etc/ImageMagick-6/policy.xml) caps the
    // sides; a program can lower that cap but not raise it.
    const auto width = static_cast<std::size_t>(info.width);
    const auto height = static_cast<std::size_t>(info.height);
    const auto maxWidth = static_cast<std::size_t>(Magick::ResourceLimits::width());
    const auto maxHeight = static_cast<std::size_t>(Magick::ResourceLimits::height());
    if (width > maxWidth || height > maxHeight) {
        return failure(QStringLiteral("图片太大，这台电脑的 ImageMagick 设置最多允许 %1 × %2 像素")
                           .arg(maxWidth)
                           .arg(maxHeight));
    }
    const char* magick = format == PictureFormat::Pcx    ? "PCX"
                         : format == PictureFormat::Pics ? "PICT"
                                                         : "SGI";
    const QString noResources = QStringLiteral("ImageMagick 的资源不足，无法转换这么大的图片");
    Magick::Blob encoded;
    try {
        // Made blank and then filled row by row: an image built straight from
        // the pixels (ConstituteImage) aborts the whole process in
        // ImageMagick 6.9 when its pixel cache cannot be had, where this way
        // throws.
        Magick::Image image(Magick::Geometry(width, height), Magick::Color(0, 0, 0));
        image.quiet(true);
        image.modifyImage();
        image.classType(Magick::DirectClass);
        for (int y = 0; y < info.height; ++y) {
            const int row = info.bottomUp ? info.height - 1 - y : y;
            const std::uint8_t* pixels =
                picture.data() + info.pixelOffset + static_cast<std::size_t>(row) * info.stride;
            if (MagickCore::ImportImagePixels(image.image(), 0, y, width, 1, "BGR", MagickCore::CharPixel,
                                              pixels) == MagickCore::MagickFalse) {
                return failure(noResources);
            }
        }
        image.magick(magick);
        image.write(&encoded);
    } catch (const Magick::ErrorCache&) {
        return failure(noResources);
    } catch (const Magick::ErrorResourceLimit&) {
        return failure(noResources);
    } catch (const Magick::Exception&) {
        return failure(QStringLiteral("无法转换为 %1 格式").arg(QLatin1String(formatName(format))));
    }
    if (encoded.length() == 0) {
        return failure(QStringLiteral("无法转换为 %1 格式").arg(QLatin1String(formatName(format))));
    }
    return store(encoded.data(), encoded.length());
}

}  // namespace

QString pictureTooLargeReason(PictureFormat format, int width, int height) {
    constexpr int kNone = std::numeric_limits<int>::max();
    int maxWidth = kNone;
    int maxHeight = kNone;
    switch (format) {
        case PictureFormat::Jpeg:
            // libjpeg's JPEG_MAX_DIMENSION.
            maxWidth = maxHeight = 65500;
            break;
        case PictureFormat::Png:
            // The format allows 2^31 - 1; libpng's writer stops at its default
            // user limit.
            maxWidth = maxHeight = 1000000;
            break;
        case PictureFormat::Pcx:
        case PictureFormat::Sgi:
            // Sixteen-bit size fields in the header.
            maxWidth = maxHeight = 65535;
            break;
        case PictureFormat::Pics:
            // Signed sixteen-bit coordinates. And ImageMagick's writer refuses
            // rows whose length, 4 bytes a pixel plus 256 bytes of room for
            // the packing, reaches 0x7FFF: the rowBytes field has 15 bits.
            maxWidth = 8127;
            maxHeight = 32767;
            break;
        default:
            break;
    }
    if (width > maxWidth || height > maxHeight) {
        return QStringLiteral("%1 格式无法保存这么大的图片（最大 %2 × %3）")
            .arg(QLatin1String(formatName(format)))
            .arg(maxWidth)
            .arg(maxHeight);
    }
    if (width <= 0 || height <= 0) {
        return QString();
    }
    // Both store 32-bit file offsets. TIFF (classic, as Qt writes it): three
    // bytes a pixel, and at most one strip, with two 4-byte table entries, a
    // row, plus the header and tags.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    std::uint64_t fileSize = 0;
    if (format == PictureFormat::Bmp) {
        fileSize = bmp::kHeaderSize + std::uint64_t(bmpStride(width)) * std::uint64_t(height);
    } else if (format == PictureFormat::Tiff) {
        fileSize = 3 * pixels + 8 * std::uint64_t(height) + 1024;
    }
    if (fileSize > kLargestFourGigabyteFile) {
        return QStringLiteral("%1 文件不能超过 4 GB，这张图片太大").arg(QLatin1String(formatName(format)));
    }
    return QString();
}

namespace {

// The encoded picture into a file, whole or not at all: under `path`,
// replacing it or, with ExistingFile::Keep, only when it is free; and then
// under `nextName(2)` … `nextName(names)` until one is.
WriteOutcome storeWhole(const QString& path, const std::function<QString(int)>& nextName, int names,
                        ExistingFile existing, const void* data, std::size_t size, QString* written) {
    // QSaveFile would do this too, but it resolves a link under the name and
    // writes to the link's target; a link planted there must be replaced,
    // never followed.
    const std::string target = bytesOfFileName(path).toStdString();
    if (target.empty() || target.back() == '/') {
        return failure(QStringLiteral("没有文件名"));
    }
    const std::span bytes(static_cast<const std::byte*>(data), size);
    WholeFileStep step = WholeFileStep::None;
    std::string created = target;
    int error = 0;
    if (existing == ExistingFile::Replace) {
        error = replaceFileWhole(target, bytes, ReplacedMode::NewFile, &step);
    } else {
        const auto nameFor = [&](int n) {
            return n == 1 ? target : bytesOfFileName(nextName(n)).toStdString();
        };
        error = createFileWholeUnderFreeName(nameFor, names, bytes, created, &step);
    }
    if (existing == ExistingFile::Keep && error == EEXIST && step == WholeFileStep::Rename) {
        return {false, QStringLiteral("已有同名的文件"), true};
    }
    if (error != 0) {
        return failure(reasonForError(error, step, target));
    }
    if (written != nullptr) {
        *written = fileNameFromBytes(created);
    }
    return {true, QString()};
}

// Every picture the program saves: brought to our own layout, checked,
// encoded once, and handed to `store`.
WriteOutcome encodeAndStore(const PictureBytes& picture, PictureFormat format, const StoreBytes& store) {
    try {
        // Any picture pictureToImage reads is accepted; it is brought to our
        // own layout first.
        PictureInfo info;
        PictureBytes ownLayout;
        const PictureBytes* source = &picture;
        if (!readPictureInfo(picture, info)) {
            const QImage image = pictureToImage(picture);
            if (image.isNull()) {
                return failure(QStringLiteral("图片数据无效"));
            }
            ownLayout = imageToPicture(image);
            source = &ownLayout;
            readPictureInfo(ownLayout, info);
        }
        if (info.width <= 0 || info.height <= 0) {
            return failure(QStringLiteral("没有可保存的图片"));
        }
        const QString tooLarge = pictureTooLargeReason(format, info.width, info.height);
        if (!tooLarge.isEmpty()) {
            return failure(tooLarge);
        }
        switch (format) {
            case PictureFormat::Bmp:
                return store(source->data(), source->size());
            case PictureFormat::Pcx:
            case PictureFormat::Pics:
            case PictureFormat::Sgi:
                return writeWithMagick(*source, info, format, store);
            default:
                return writeWithQt(*source, format, store);
        }
    } catch (const std::bad_alloc&) {
        return failure(QStringLiteral("内存不足，无法转换这张图片"));
    }
}

// A picture as the screen gave it: Qt's formats straight from it, the rest
// through our BMP layout.
WriteOutcome encodeAndStore(const QImage& picture, PictureFormat format, const StoreBytes& store) {
    const bool qtFormat = format != PictureFormat::Bmp && format != PictureFormat::Pcx &&
                          format != PictureFormat::Pics && format != PictureFormat::Sgi;
    if (!qtFormat || picture.isNull()) {
        return encodeAndStore(imageToPicture(picture), format, store);
    }
    try {
        const QString tooLarge = pictureTooLargeReason(format, picture.width(), picture.height());
        if (!tooLarge.isEmpty()) {
            return failure(tooLarge);
        }
        // Opaque 32-bit, as every picture of ours is: the same file as from
        // BMP bytes (an alpha channel would reach TIFF otherwise).
        const QImage opaque = picture.format() == QImage::Format_RGB32
                                  ? picture
                                  : picture.convertToFormat(QImage::Format_RGB32);
        QByteArray encoded;
        if (opaque.isNull() || !encodeWithQt(opaque, format, encoded) || encoded.isEmpty()) {
            return failure(QStringLiteral("无法转换为 %1 格式").arg(QLatin1String(formatName(format))));
        }
        return store(encoded.constData(), static_cast<std::size_t>(encoded.size()));
    } catch (const std::bad_alloc&) {
        return failure(QStringLiteral("内存不足，无法转换这张图片"));
    }
}

}  // namespace

WriteOutcome replaceFileSafely(const QString& path, const void* data, std::size_t size,
                               ExistingFile existing) {
    return storeWhole(path, {}, 1, existing, data, size, nullptr);
}

WriteOutcome writePicture(const PictureBytes& picture, const QString& path, PictureFormat format,
                          ExistingFile existing) {
    return encodeAndStore(picture, format, [&](const void* data, std::size_t size) {
        return storeWhole(path, {}, 1, existing, data, size, nullptr);
    });
}

WriteOutcome writePictureUnderFreeName(const PictureBytes& picture, PictureFormat format,
                                       const std::function<QString(int)>& nameFor, int names,
                                       QString& written) {
    return encodeAndStore(picture, format, [&](const void* data, std::size_t size) {
        return storeWhole(nameFor(1), nameFor, names, ExistingFile::Keep, data, size, &written);
    });
}

WriteOutcome writePicture(const QImage& picture, const QString& path, PictureFormat format,
                          ExistingFile existing) {
    return encodeAndStore(picture, format, [&](const void* data, std::size_t size) {
        return storeWhole(path, {}, 1, existing, data, size, nullptr);
    });
}

WriteOutcome writePictureUnderFreeName(const QImage& picture, PictureFormat format,
                                       const std::function<QString(int)>& nameFor, int names,
                                       QString& written) {
    return encodeAndStore(picture, format, [&](const void* data, std::size_t size) {
        return storeWhole(nameFor(1), nameFor, names, ExistingFile::Keep, data, size, &written);
    });
}

}  // namespace pixvane
