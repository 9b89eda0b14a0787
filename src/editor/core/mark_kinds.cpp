/*
 * Works out what each kind of mark takes from a style and builds or reshapes marks from pointer
 * input. traitsOf sets, per kind, which style fields and shape parts apply, and restyled,
 * keepsDrawnMark, markHandles and withHandleMoved all branch on it. drawnMark fills a new mark
 * from a style and a drag's two points, and keepsDrawnMark then decides whether to keep it.
 * markHandles lists grab points in a fixed order; handleNear returns indices into that list and
 * withHandleMoved reads them back, so all three depend on that order.
 */
#include "editor/core/mark_kinds.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace pixvane {

namespace {

// A numbered marker's circle for a mark width: it grows with the width so
// that the number reads at any.
double numberDiameter(double width) { return 16 + 4 * width; }

}  // namespace

// Pixelate and Blur take nothing from a style: they fall through to the empty traits after the
// switch.
KindTraits traitsOf(MarkKind kind) {
    switch (kind) {
        case MarkKind::Rectangle:
        case MarkKind::Ellipse:
            return {.coloured = true, .hasWidth = true, .fillable = true};
        case MarkKind::Line:
        case MarkKind::Arrow:
            return {.line = true, .coloured = true, .hasWidth = true};
        case MarkKind::Pen:
        case MarkKind::Highlighter:
            return {.stroke = true, .coloured = true, .hasWidth = true};
        case MarkKind::Text:
        case MarkKind::Number:
            return {.coloured = true, .placedByClick = true};
        case MarkKind::SolidBox:
            return {.coloured = true};
        case MarkKind::Pixelate:
        case MarkKind::Blur:
            break;
    }
    return {};
}

Mark restyled(Mark mark, const MarkStyle& before, const MarkStyle& after) {
    const KindTraits traits = traitsOf(mark.kind);
    // Only fields that differ between before and after are applied, so marks of different colours
    // keep their own colours when only the width changed.
    if (after.colour != before.colour && traits.coloured) {
        mark.colour = after.colour;
    }
    if (after.width != before.width && traits.hasWidth) {
        mark.width = after.width;
    }
    if (after.filled != before.filled && traits.fillable) {
        mark.filled = after.filled;
    }
    // Font, size and backdrop are not in the traits; only the Text kind takes them.
    if (mark.kind == MarkKind::Text) {
        if (after.fontFamily != before.fontFamily) {
            mark.fontFamily = after.fontFamily;
        }
        if (after.fontSize != before.fontSize) {
            mark.fontSize = after.fontSize;
        }
        if (after.backdrop != before.backdrop) {
            mark.backdrop = after.backdrop;
        }
    }
    return mark;
}

Mark drawnMark(MarkKind kind, const MarkStyle& style, QPointF from, QPointF to) {
    Mark mark;
    mark.kind = kind;
    mark.colour = style.colour;
    mark.width = style.width;
    mark.filled = style.filled;
    mark.fontFamily = style.fontFamily;
    mark.fontSize = style.fontSize;
    mark.backdrop = style.backdrop;
    // A drag from (10,20) to (4,5) gives a box at (4,5), 6 by 15, whichever way it went; a line
    // keeps from and to as given, so an arrow points where the drag ended.
    const QRectF box = QRectF(from, to).normalized();
    switch (kind) {
        case MarkKind::Line:
        case MarkKind::Arrow:
            mark.line = QLineF(from, to);
            mark.box = box;
            break;
        case MarkKind::Pen:
        case MarkKind::Highlighter:
            mark.points = {from};
            break;
        case MarkKind::Pixelate:
        case MarkKind::SolidBox:
        case MarkKind::Blur:
            // Whole picture pixels: a hidden pixel is hidden entirely.
            mark.box = QRectF(box.toAlignedRect());
            break;
        case MarkKind::Number: {
            const double diameter = numberDiameter(style.width);
            // Width 3 gives a diameter of 16 + 12 = 28, so the box spans 14 either side of `to`.
            mark.box = QRectF(to.x() - diameter / 2, to.y() - diameter / 2, diameter, diameter);
            break;
        }
        case MarkKind::Text:
            // Only the top-left counts: markFrame takes a text's size from its layout.
            mark.box = QRectF(to, QSizeF(1, 1));
            break;
        case MarkKind::Rectangle:
        case MarkKind::Ellipse:
            mark.box = box;
            break;
    }
    return mark;
}

bool keepsDrawnMark(const Mark& mark) {
    const QRectF frame = markFrame(mark);
    // One side reaching 2 is enough, so a level line is kept.
    return traitsOf(mark.kind).stroke || frame.width() >= 2 || frame.height() >= 2;
}

std::vector<QPointF> markHandles(const Mark& mark) {
    if (traitsOf(mark.kind).line) {
        const QLineF line = markLine(mark);
        return {line.p1(), line.p2()};
    }
    const QRectF f = markFrame(mark);
    return {f.topLeft(),     QPointF(f.center().x(), f.top()),
            f.topRight(),    QPointF(f.right(), f.center().y()),
            f.bottomRight(), QPointF(f.center().x(), f.bottom()),
            f.bottomLeft(),  QPointF(f.left(), f.center().y())};
}

std::optional<int> handleNear(const Mark& mark, QPointF point, double reach) {
    const std::vector<QPointF> handles = markHandles(mark);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const QPointF d = handles[i] - point;
        // The first handle in list order wins, so where handles overlap on a tiny frame a lower
        // index is found first.
        if (std::abs(d.x()) <= reach && std::abs(d.y()) <= reach) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

Mark withHandleMoved(const Mark& mark, int handle, QPointF to) {
    if (traitsOf(mark.kind).line) {
        Mark after = mark;
        QLineF line = markLine(mark);
        (handle == 0 ? line.setP1(to) : line.setP2(to));
        after.line = line;
        return after;
    }
    QRectF f = markFrame(mark);
    // With 0 at top-left going clockwise, a corner sets two of these flags and a side one: handle
    // 3, the right side, sets only right.
    const bool left = handle == 0 || handle == 6 || handle == 7;
    const bool right = handle == 2 || handle == 3 || handle == 4;
    const bool top = handle == 0 || handle == 1 || handle == 2;
    const bool bottom = handle == 4 || handle == 5 || handle == 6;
    if (left) {
        f.setLeft(to.x());
    }
    if (right) {
        f.setRight(to.x());
    }
    if (top) {
        f.setTop(to.y());
    }
    if (bottom) {
        f.setBottom(to.y());
    }
    // A drag past the opposite edge flips the frame rather than leaving it with a negative size.
    f = f.normalized();
    // A mark must stay something to grab.
    f.setWidth(std::max(f.width(), 1.0));
    f.setHeight(std::max(f.height(), 1.0));
    return resizedMark(mark, f);
}

}  // namespace pixvane
