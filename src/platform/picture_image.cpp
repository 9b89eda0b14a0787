#include "platform/picture_image.h"

#include <cstring>

namespace pixvane {

PictureBytes imageToPicture(const QImage& source) {
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    PictureBytes picture = makePicture(width, height);
    const std::size_t stride = bmpStride(width);
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::uint8_t* dst =
            picture.data() + bmp::kHeaderSize + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t px = src[x];
            dst[0] = static_cast<std::uint8_t>(px);
            dst[1] = static_cast<std::uint8_t>(px >> 8);
            dst[2] = static_cast<std::uint8_t>(px >> 16);
            dst += 3;
        }
    }
    return picture;
}

QImage pictureToImage(const PictureBytes& picture) {
    PictureInfo info;
    if (!readPictureInfo(picture, info)) {
        QImage decoded;
        decoded.loadFromData(picture.data(), static_cast<int>(picture.size()));
        return decoded.isNull() ? decoded : decoded.convertToFormat(QImage::Format_RGB32);
    }
    QImage image(info.width, info.height, QImage::Format_RGB32);
    if (image.isNull() && info.width > 0 && info.height > 0) {
        return image;
    }
    for (int y = 0; y < info.height; ++y) {
        const int row = info.bottomUp ? info.height - 1 - y : y;
        const std::uint8_t* src =
            picture.data() + info.pixelOffset + static_cast<std::size_t>(row) * info.stride;
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < info.width; ++x) {
            dst[x] = 0xff000000u | (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[1]} << 8) | src[0];
            src += 3;
        }
    }
    return image;
}

}  // namespace pixvane
