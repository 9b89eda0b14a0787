#include "editor/core/marks.h"

#include <gtest/gtest.h>

#include <functional>

namespace pixvane {
namespace {

// Distinct red, green and blue at every pixel: a mark drawn in the wrong
// place, or a channel swapped, shows.
QImage patterned(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, qRgb((x * 5) % 200, (y * 3) % 200, ((x + y) * 7) % 200));
        }
    }
    return picture;
}

Mark shape(MarkKind kind, QRectF box, bool filled = false) {
    Mark mark;
    mark.kind = kind;
    mark.box = box;
    mark.filled = filled;
    mark.colour = QColor(250, 20, 40);
    mark.width = 3;
    return mark;
}

Mark line(MarkKind kind, QPointF from, QPointF to) {
    Mark mark = shape(kind, QRectF());
    mark.line = QLineF(from, to);
    return mark;
}

TEST(Marks, EachKindDrawsWhereItSaysAndNowhereElse) {
    const QRgb colour = qRgb(250, 20, 40);
    const QImage picture = patterned(200, 150);
    struct Case {
        const char* what;
        Mark mark;
        std::vector<QPoint> marked;     // pixels that are the mark's colour
        std::vector<QPoint> untouched;  // pixels inside its bounds left as they were
    };
    const Case cases[] = {
        {"rectangle outline",
         shape(MarkKind::Rectangle, QRectF(40, 30, 80, 60)),
         {{40, 60}, {119, 60}, {80, 30}, {80, 90}},
         {{80, 60}, {50, 40}}},
        {"filled rectangle",
         shape(MarkKind::Rectangle, QRectF(40, 30, 80, 60), true),
         {{80, 60}, {41, 31}},
         {}},
        {"ellipse outline",
         shape(MarkKind::Ellipse, QRectF(40, 30, 80, 60)),
         {{40, 60}, {80, 30}},
         {{80, 60}, {42, 32}}},
        {"filled ellipse", shape(MarkKind::Ellipse, QRectF(40, 30, 80, 60), true), {{80, 60}}, {{42, 32}}},
        {"line",
         line(MarkKind::Line, QPointF(20, 100), QPointF(180, 100)),
         {{100, 100}, {25, 100}},
         {{100, 104}}},
        {"arrow: the head is wider than the line",
         line(MarkKind::Arrow, QPointF(20, 100), QPointF(180, 100)),
         {{100, 100}, {176, 100}, {172, 104}, {172, 96}},
         {{100, 104}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage result = flattenMarks(picture, {c.mark});
        ASSERT_EQ(result.size(), picture.size());
        for (const QPoint& p : c.marked) {
            EXPECT_EQ(result.pixel(p) & 0xffffff, colour & 0xffffff) << p.x() << "," << p.y();
        }
        for (const QPoint& p : c.untouched) {
            EXPECT_EQ(result.pixel(p), picture.pixel(p)) << p.x() << "," << p.y();
        }
        // Outside the mark's bounds, the capture pixel for pixel.
        const QRect bounds = markBounds(c.mark);
        int changedOutside = 0;
        int changedInside = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const bool changed = (result.pixel(x, y) & 0xffffff) != (picture.pixel(x, y) & 0xffffff);
                (bounds.contains(x, y) ? changedInside : changedOutside) += changed ? 1 : 0;
            }
        }
        EXPECT_EQ(changedOutside, 0);
        EXPECT_GT(changedInside, 0);
    }
}

TEST(Marks, AHiddenBoxShowsNothingOfTheMarksUnderIt) {
    const QImage picture = patterned(200, 150);
    const Mark hidden = shape(MarkKind::Pixelate, QRectF(50, 40, 100, 60));
    const Mark under = shape(MarkKind::Rectangle, QRectF(70, 55, 40, 20), true);
    const QImage plain = flattenMarks(picture, {hidden});
    const QImage covered = flattenMarks(picture, {under, hidden});
    EXPECT_EQ(plain, covered) << "the rectangle under the pixelated box is gone without a trace";
    const QImage onTop = flattenMarks(picture, {hidden, under});
    EXPECT_NE(onTop, plain) << "drawn after it, the rectangle shows";
    // A solid box is its colour, edge to edge.
    Mark solid = shape(MarkKind::SolidBox, QRectF(10, 10, 30, 20));
    solid.colour = QColor(0, 0, 0);
    const QImage boxed = flattenMarks(picture, {solid});
    EXPECT_EQ(boxed.pixel(10, 10) & 0xffffff, 0u);
    EXPECT_EQ(boxed.pixel(39, 29) & 0xffffff, 0u);
    EXPECT_EQ(boxed.pixel(40, 29), picture.pixel(40, 29));
}

}  // namespace
}  // namespace pixvane
