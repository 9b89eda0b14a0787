#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QRectF>

#include <vector>

namespace pixvane {

// The kinds of mark a picture can carry. Coordinates are in picture pixels.
enum class MarkKind { Rectangle, Ellipse, Line, Arrow, Pixelate, SolidBox };

// One mark, as a small record: what the editor's items show and what its
// history keeps, never pixels.
struct Mark {
    MarkKind kind = MarkKind::Rectangle;
    // The box of a rectangle, ellipse or hidden area, normalised; for a line
    // or an arrow, from its top-left to its bottom-right corner unless
    // `line` is set.
    QRectF box;
    // A line or arrow: from p1 to p2 (the arrow's head at p2).
    QLineF line;
    QColor colour = Qt::red;
    double width = 3;  // the outline's width, in picture pixels
    bool filled = false;
};

// The rectangle of picture pixels a mark can change: outside it, the
// flattened picture equals the picture.
QRect markBounds(const Mark& mark);

// `picture` with `marks` drawn on it, in order (the last on top),
// antialiased. Hidden areas are hidden with what lies under them at that
// point, so a mark drawn before a pixelated box does not show through it.
QImage flattenMarks(const QImage& picture, const std::vector<Mark>& marks);

}  // namespace pixvane
