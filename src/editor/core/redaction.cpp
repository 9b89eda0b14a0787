#include "editor/core/redaction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pixvane {

namespace {

// A running sum of colours, to average a stretch of the ring around the box.
struct ColourSum {
    std::uint64_t red = 0;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;
    std::uint64_t count = 0;

    void add(QRgb pixel) {
        red += qRed(pixel);
        green += qGreen(pixel);
        blue += qBlue(pixel);
        ++count;
    }
};

// The average of the pixels of row `y` from x0 to x1 (inclusive), or of
// column `x` from y0 to y1: one side of the ring, along one block. Pixels
// `usable` says 0 for are left out.
ColourSum rowSum(const QImage& picture, const QImage& usable, int y, int x0, int x1) {
    ColourSum sum;
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    const uchar* allowed = usable.isNull() ? nullptr : usable.constScanLine(y);
    for (int x = x0; x <= x1; ++x) {
        if (allowed == nullptr || allowed[x] != 0) {
            sum.add(row[x]);
        }
    }
    return sum;
}

ColourSum columnSum(const QImage& picture, const QImage& usable, int x, int y0, int y1) {
    ColourSum sum;
    for (int y = y0; y <= y1; ++y) {
        if (usable.isNull() || usable.constScanLine(y)[x] != 0) {
            sum.add(reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x]);
        }
    }
    return sum;
}

}  // namespace

void pixelateFromSurroundings(QImage& picture, QRect box, int block, const QImage& usable) {
    box = box.intersected(picture.rect());
    if (box.isEmpty()) {
        return;
    }
    block = std::max(block, kSmallestPixelBlock);
    const QRect whole = picture.rect();
    const bool hasLeft = box.left() > whole.left();
    const bool hasRight = box.right() < whole.right();
    const bool hasTop = box.top() > whole.top();
    const bool hasBottom = box.bottom() < whole.bottom();

    // Every colour is worked out before any pixel of the box is written, and
    // only from outside it.
    const int columns = (box.width() + block - 1) / block;
    const int rows = (box.height() + block - 1) / block;
    std::vector<QRgb> colours(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (int by = 0; by < rows; ++by) {
        const int y0 = box.top() + by * block;
        const int y1 = std::min(y0 + block - 1, box.bottom());
        for (int bx = 0; bx < columns; ++bx) {
            const int x0 = box.left() + bx * block;
            const int x1 = std::min(x0 + block - 1, box.right());
            // Each side the box has an outside on speaks for the block, the
            // nearer the side the louder: the blocks blend from one side's
            // colours to the other's.
            struct Side {
                bool present;
                ColourSum sum;
                double distance;
            };
            const double centreX = (x0 + x1) / 2.0;
            const double centreY = (y0 + y1) / 2.0;
            const std::array<Side, 4> sides = {{
                {hasLeft, hasLeft ? columnSum(picture, usable, box.left() - 1, y0, y1) : ColourSum{},
                 centreX - (box.left() - 1)},
                {hasRight, hasRight ? columnSum(picture, usable, box.right() + 1, y0, y1) : ColourSum{},
                 (box.right() + 1) - centreX},
                {hasTop, hasTop ? rowSum(picture, usable, box.top() - 1, x0, x1) : ColourSum{},
                 centreY - (box.top() - 1)},
                {hasBottom, hasBottom ? rowSum(picture, usable, box.bottom() + 1, x0, x1) : ColourSum{},
                 (box.bottom() + 1) - centreY},
            }};
            double red = 0;
            double green = 0;
            double blue = 0;
            double weights = 0;
            for (const Side& side : sides) {
                if (!side.present || side.sum.count == 0) {
                    continue;
                }
                const double weight = 1.0 / side.distance;
                const double n = static_cast<double>(side.sum.count);
                red += weight * static_cast<double>(side.sum.red) / n;
                green += weight * static_cast<double>(side.sum.green) / n;
                blue += weight * static_cast<double>(side.sum.blue) / n;
                weights += weight;
            }
            const QRgb colour = weights > 0 ? qRgb(static_cast<int>(std::lround(red / weights)),
                                                   static_cast<int>(std::lround(green / weights)),
                                                   static_cast<int>(std::lround(blue / weights)))
                                            : qRgb(128, 128, 128);
            colours[static_cast<std::size_t>(by) * static_cast<std::size_t>(columns) +
                    static_cast<std::size_t>(bx)] = colour;
        }
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const QRgb* blockRow = colours.data() + static_cast<std::size_t>((y - box.top()) / block) *
                                                    static_cast<std::size_t>(columns);
        for (int x = box.left(); x <= box.right(); ++x) {
            row[x] = blockRow[(x - box.left()) / block];
        }
    }
}

QImage pixelatedBox(const QImage& picture, QRect box, int block, const QImage& usable) {
    box = box.intersected(picture.rect());
    if (box.isEmpty()) {
        return {};
    }
    // The box and the ring of pixels around it that gives the colours;
    // where the box meets the picture's edge the ring stops there too, so
    // the sides the box has an outside on are the same in the copy.
    const QRect ring = box.adjusted(-1, -1, 1, 1).intersected(picture.rect());
    QImage work = picture.copy(ring).convertToFormat(QImage::Format_RGB32);
    const QRect inner = box.translated(-ring.topLeft());
    pixelateFromSurroundings(work, inner, block, usable.isNull() ? QImage() : usable.copy(ring));
    QImage result = work.copy(inner);
    result.setDevicePixelRatio(1.0);
    return result;
}

void fillSolidBox(QImage& picture, QRect box, QColor colour) {
    box = box.intersected(picture.rect());
    const QRgb pixel = qRgb(colour.red(), colour.green(), colour.blue());
    for (int y = box.top(); y <= box.bottom() && !box.isEmpty(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        std::fill(row + box.left(), row + box.right() + 1, pixel);
    }
}

}  // namespace pixvane
