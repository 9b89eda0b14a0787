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

// Pixels `usable` says 0 for take the average of the others (grey when
// there are none): what they held reaches no pixel of the blur.
void hideUnusable(QImage& box, const QImage& usable) {
    std::uint64_t red = 0;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;
    std::uint64_t count = 0;
    bool anyHidden = false;
    for (int y = 0; y < box.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(box.constScanLine(y));
        const uchar* allowed = usable.constScanLine(y);
        for (int x = 0; x < box.width(); ++x) {
            if (allowed[x] != 0) {
                red += static_cast<std::uint64_t>(qRed(row[x]));
                green += static_cast<std::uint64_t>(qGreen(row[x]));
                blue += static_cast<std::uint64_t>(qBlue(row[x]));
                ++count;
            } else {
                anyHidden = true;
            }
        }
    }
    if (!anyHidden) {
        return;
    }
    const auto average = [count](std::uint64_t sum) {
        return count == 0 ? 128 : static_cast<int>((sum + count / 2) / count);
    };
    const QRgb fill = qRgb(average(red), average(green), average(blue));
    for (int y = 0; y < box.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(box.scanLine(y));
        const uchar* allowed = usable.constScanLine(y);
        for (int x = 0; x < box.width(); ++x) {
            if (allowed[x] == 0) {
                row[x] = fill;
            }
        }
    }
}

}  // namespace

QImage blurredBox(const QImage& picture, QRect box, int radius, const QImage& usable) {
    box = box.intersected(picture.rect());
    if (box.isEmpty()) {
        return {};
    }
    QImage result = picture.copy(box).convertToFormat(QImage::Format_RGB32);
    result.setDevicePixelRatio(1.0);
    if (!usable.isNull()) {
        hideUnusable(result, usable.copy(box));
    }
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
