#include "editor/core/blur.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixvane {

namespace {

// A pixel is four bytes (blue, green, red and an opaque fourth); every pass
// works on the bytes alone, each with its own running sum, which lets the
// compiler do several at once.
constexpr int kChannels = 4;

// The longest window a pass takes: a window's sum of bytes, with half the
// window added for rounding, must fit in 16 bits, and the divider stays
// exact (see below) up to a window of 127.
constexpr int kLongestReach = 63;

// Dividing a window's sum by its length with a multiplication: this runs
// for every byte of every pixel six times over, in 16 bits so that the
// compiler does many at once. Exact for a window of equal values, so plain
// areas stay plain.
class Divider {
  public:
    explicit Divider(std::uint32_t length)
        : multiplier_(static_cast<std::uint16_t>(((std::uint32_t{1} << 16U) + length - 1) / length)),
          half_(static_cast<std::uint16_t>(length / 2)) {}

    std::uint8_t operator()(std::uint16_t sum) const {
        const auto rounded = static_cast<std::uint16_t>(sum + half_);
        return static_cast<std::uint8_t>((std::uint32_t{rounded} * multiplier_) >> 16U);
    }

  private:
    std::uint16_t multiplier_;
    std::uint16_t half_;
};

// `image` turned about its main diagonal: rows become columns. Done in
// tiles so that both images are walked through a few cache lines at a time.
QImage transposed(const QImage& image) {
    constexpr int kTile = 32;
    QImage result(image.height(), image.width(), QImage::Format_RGB32);
    const uchar* from = image.constBits();
    uchar* to = result.bits();
    const auto fromStride = static_cast<std::size_t>(image.bytesPerLine());
    const auto toStride = static_cast<std::size_t>(result.bytesPerLine());
    for (int top = 0; top < image.height(); top += kTile) {
        for (int left = 0; left < image.width(); left += kTile) {
            const int bottom = std::min(top + kTile, image.height());
            const int right = std::min(left + kTile, image.width());
            for (int y = top; y < bottom; ++y) {
                const auto* row =
                    reinterpret_cast<const QRgb*>(from + static_cast<std::size_t>(y) * fromStride);
                for (int x = left; x < right; ++x) {
                    reinterpret_cast<QRgb*>(to + static_cast<std::size_t>(x) * toStride)[y] = row[x];
                }
            }
        }
    }
    return result;
}

// Each pixel becomes the average of the `reach` pixels above and below it
// in its column, the column's end pixels repeated beyond its ends. Worked a
// row at a time, one running sum per byte of a row: memory is read in
// order, and the compiler does many bytes at once.
void averageAlongColumns(QImage& image, int reach) {
    const int height = image.height();
    const auto bytes = static_cast<std::size_t>(image.width()) * kChannels;
    const Divider divide(static_cast<std::uint32_t>(2 * reach + 1));
    const QImage source = image.copy();
    const auto rowAt = [&](int y) { return source.constScanLine(std::clamp(y, 0, height - 1)); };
    std::vector<std::uint16_t> sums(bytes);
    for (int k = -reach; k <= reach; ++k) {
        const std::uint8_t* row = rowAt(k);
        for (std::size_t i = 0; i < bytes; ++i) {
            sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
        }
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = image.scanLine(y);
        const std::uint8_t* leaving = rowAt(y - reach);
        const std::uint8_t* entering = rowAt(y + reach + 1);
        for (std::size_t i = 0; i < bytes; ++i) {
            out[i] = divide(sums[i]);
            sums[i] = static_cast<std::uint16_t>(sums[i] + entering[i] - leaving[i]);
        }
    }
}

}  // namespace

QImage blurredBox(const QImage& picture, QRect box, int radius) {
    box = box.intersected(picture.rect());
    if (box.isEmpty()) {
        return {};
    }
    QImage result = picture.copy(box).convertToFormat(QImage::Format_RGB32);
    result.setDevicePixelRatio(1.0);
    // Three passes of a short average come close to a Gaussian blur whose
    // sigma is about half the radius: soft, without the hard-edged ghosts
    // one long average leaves. Along the rows it runs down the columns of
    // the turned picture, the quick way.
    const int reach = std::clamp(radius / 2, 1, kLongestReach);
    constexpr int kPasses = 3;
    for (int pass = 0; pass < kPasses; ++pass) {
        averageAlongColumns(result, reach);
    }
    result = transposed(result);
    for (int pass = 0; pass < kPasses; ++pass) {
        averageAlongColumns(result, reach);
    }
    result = transposed(result);
    return result;
}

}  // namespace pixvane
