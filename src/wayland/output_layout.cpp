/*
 * Lays out each output's picture in one desktop picture at the output's own device-pixel size,
 * working out x and y positions separately. placeOutputs feeds each axis's logical edges and pixel
 * lengths to placeAlong. monitorShares, pixelsOfLogical and composeOutputs each run placeOutputs
 * again on the same list, so their rectangles agree for the same outputs. desktopSize and
 * composeOutputs then size and fill the picture from those shares.
 */
#include "wayland/output_layout.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pixvane {

namespace {

// One axis of the placement: `start`/`end` are the logical edges, `length`
// the output's length in device pixels.
std::vector<int> placeAlong(const std::vector<int>& start, const std::vector<int>& end,
                            const std::vector<int>& length) {
    // Outputs are visited in order of their logical start, so any output wholly before this one
    // has already been placed when it is reached.
    const std::size_t count = start.size();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return start[a] < start[b]; });
    // The leftmost (or topmost) logical edge becomes pixel 0, so a layout starting at negative
    // coordinates still begins at 0.
    const int origin = count == 0 ? 0 : *std::min_element(start.begin(), start.end());
    std::vector<int> placed(count, 0);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = order[k];
        // Start from the logical offset itself, which is where an output lands when nothing before
        // it pushes it along.
        int at = start[i] - origin;
        for (std::size_t m = 0; m < k; ++m) {
            const std::size_t j = order[m];
            // Only outputs ending at or before this one's start push it; overlapping ones, as in a
            // mirrored pair, leave it alone.
            if (end[j] <= start[i]) {
                // Example: A spans logical 0..1280 with 2560 device pixels and B starts at 1280; B
                // goes to max(1280, 0 + 2560 + 0) = 2560, just right of A's full-size pixels.
                at = std::max(at, placed[j] + length[j] + (start[i] - end[j]));
            }
        }
        placed[i] = at;
    }
    return placed;
}

}  // namespace

std::vector<QRect> placeOutputs(const std::vector<OutputPicture>& outputs) {
    std::vector<int> left, right, width, top, bottom, height;
    for (const OutputPicture& output : outputs) {
        left.push_back(output.logical.x());
        right.push_back(output.logical.x() + output.logical.width());
        width.push_back(output.pixels.width());
        top.push_back(output.logical.y());
        bottom.push_back(output.logical.y() + output.logical.height());
        height.push_back(output.pixels.height());
    }
    // The axes are independent, so an output's x depends only on the logical columns of the others
    // and its y only on their rows.
    const std::vector<int> x = placeAlong(left, right, width);
    const std::vector<int> y = placeAlong(top, bottom, height);
    std::vector<QRect> places;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // The rectangle keeps the output's pixel size unscaled; only its corner comes from the
        // layout.
        places.emplace_back(QPoint(x[i], y[i]), outputs[i].pixels);
    }
    return places;
}

std::vector<ScreenPart> monitorShares(const std::vector<OutputPicture>& outputs) {
    const std::vector<QRect> places = placeOutputs(outputs);
    std::vector<ScreenPart> shares;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        shares.push_back(ScreenPart{places[i], QString::fromStdString(outputs[i].name)});
    }
    return shares;
}

std::optional<QRect> pixelsOfLogical(const std::vector<OutputPicture>& outputs, const QRect& logical) {
    const std::vector<QRect> places = placeOutputs(outputs);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const QRect& on = outputs[i].logical;
        // The first output holding the centre wins; a rectangle straddling two monitors is cut to
        // the one with most of its middle.
        if (on.isEmpty() || !on.contains(logical.center())) {
            continue;
        }
        const QRect inside = logical & on;
        // Example: a 1280x720 logical output with 2560x1440 pixels gives scale 2, so logical
        // (100,50,300x200) maps to pixel corners (200,100) and (799,499).
        const double xScale = static_cast<double>(places[i].width()) / on.width();
        const double yScale = static_cast<double>(places[i].height()) / on.height();
        const auto x = [&](int at) {
            return places[i].x() + static_cast<int>(std::lround((at - on.x()) * xScale));
        };
        const auto y = [&](int at) {
            return places[i].y() + static_cast<int>(std::lround((at - on.y()) * yScale));
        };
        // Both corners come from exclusive edges, with 1 taken off the far one, so rectangles
        // touching in logical pixels also touch, without overlapping, after rounding.
        return QRect(QPoint(x(inside.left()), y(inside.top())),
                     QPoint(x(inside.left() + inside.width()) - 1, y(inside.top() + inside.height()) - 1));
    }
    return std::nullopt;
}

QSize desktopSize(const std::vector<ScreenPart>& shares) {
    QRect bounds;
    for (const ScreenPart& share : shares) {
        bounds |= share.pixels;
    }
    // Shares start at (0, 0), so the far edges plus one give the size; with no shares the null
    // rectangle yields 0x0.
    return QSize(bounds.right() + 1, bounds.bottom() + 1);
}

DesktopPicture composeOutputs(const std::vector<OutputPicture>& outputs) {
    DesktopPicture desktop{QImage(), monitorShares(outputs)};
    // An image at (0, 0) alone needs no canvas; QImage's implicit sharing makes this assignment
    // cheap.
    if (outputs.size() == 1 && desktop.parts[0].pixels.topLeft() == QPoint(0, 0)) {
        desktop.picture = outputs[0].picture;  // no copy for the usual single monitor
        return desktop;
    }
    // Gaps between outputs stay black because the canvas is filled before drawing.
    desktop.picture = QImage(desktopSize(desktop.parts), QImage::Format_RGB32);
    desktop.picture.fill(Qt::black);
    QPainter painter(&desktop.picture);
    // Source mode copies each output's pixels as they are, alpha included, instead of blending
    // them over the black fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        painter.drawImage(desktop.parts[i].pixels.topLeft(), outputs[i].picture);
    }
    return desktop;
}

}  // namespace pixvane
