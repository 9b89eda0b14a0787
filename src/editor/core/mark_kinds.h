#pragma once

#include "editor/core/marks.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace pixvane {

// How new marks look (and what a change of it does to the selected ones).
struct MarkStyle {
    QColor colour = QColor(230, 30, 30);
    double width = 3;
    bool filled = false;
    QString fontFamily;
    double fontSize = 24;
    TextBackdrop backdrop = TextBackdrop::Outline;

    bool operator==(const MarkStyle& other) const = default;
};

inline constexpr double kThinnestMark = 1;
inline constexpr double kThickestMark = 64;

// What a kind of mark is made of and what of a style it takes.
struct KindTraits {
    bool line = false;    // two ends, each a handle (line, arrow)
    bool stroke = false;  // points in the order drawn (pen, highlighter)
    bool coloured = false;
    bool hasWidth = false;
    bool fillable = false;
    // Placed where a click ends rather than drawn by a drag.
    bool placedByClick = false;
};

KindTraits traitsOf(MarkKind kind);

// `mark` with what changed from `before` to `after`, only where its kind
// has it: a colour, a width, a fill, a text's font, size and backdrop.
Mark restyled(Mark mark, const MarkStyle& before, const MarkStyle& after);

// The mark of `kind` in `style` that the pointer draws from `from` to `to`:
// a box or line between them (a hiding box on whole picture pixels), a
// stroke starting at `from`, a number centred on `to` (its circle growing
// with the width), a text starting at `to`.
Mark drawnMark(MarkKind kind, const MarkStyle& style, QPointF from, QPointF to);

// Whether a drawn mark is kept: a click without a drag draws no shape, but
// a pen's dot is a mark.
bool keepsDrawnMark(const Mark& mark);

// The points that grab a mark to change its size, in picture pixels: the
// two ends of a line or arrow, otherwise the corners and sides of its frame
// (0 top-left, then clockwise).
std::vector<QPointF> markHandles(const Mark& mark);

// Which handle lies within `reach` of `point` (in each direction), if any.
std::optional<int> handleNear(const Mark& mark, QPointF point, double reach);

// `mark` with handle `handle` dragged to `to`: an end moves alone, a corner
// moves two edges, a side one; the frame never gets smaller than a pixel.
Mark withHandleMoved(const Mark& mark, int handle, QPointF to);

}  // namespace pixvane
