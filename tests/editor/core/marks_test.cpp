/*
 * Tests the mark-drawing code in editor/core/marks.h on Qt images. flattenMarks burns a list of
 * marks into a copy of a picture, and paintMark draws one mark through a painter. markFrame gives
 * the frame a mark is edited by, and markBounds gives the integer pixel rectangle it may change.
 * movedMark and resizedMark turn a mark into another, and textCaret, textPositionAt, textLength
 * and contrastingColour serve text editing. Most tests build marks with small helpers that share
 * one colour and width, flatten them, and compare the result pixel by pixel with the source
 * picture. Text measurements depend on the installed fonts, so text tests compare measurements
 * against each other rather than against fixed numbers.
 */
#include "editor/core/marks.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pixvane {
namespace {

// Distinct red, green and blue at every pixel: a mark drawn in the wrong
// place, or a channel swapped, shows. No channel reaches 255, so white
// pixels are always drawn ones.
QImage patterned(int width, int height) {
    // RGB32 keeps the comparisons free of alpha. The colour depends on both x and y, so pixel (10,
    // 20) is (50, 60, 10), since (10 + 20) * 7 = 210 and 210 % 200 = 10.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, qRgb((x * 5) % 200, (y * 3) % 200, ((x + y) * 7) % 200));
        }
    }
    return picture;
}

// A single-colour picture, used where a test works out exact blended values.
QImage plain(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Drops the alpha byte of a 0xAARRGGBB value so only red, green and blue are compared; qRgb(250,
// 20, 40) becomes 0xfa1428.
QRgb rgb(QRgb pixel) { return pixel & 0xffffffU; }

// Every helper below starts here, so every mark is drawn in (250, 20, 40) at width 3 unless a test
// changes it; the tests treat that colour as "the mark's colour". Line, stroke and text marks pass
// a placeholder box that the later fields make irrelevant.
Mark shape(MarkKind kind, QRectF box, bool filled = false) {
    Mark mark;
    mark.kind = kind;
    mark.box = box;
    mark.filled = filled;
    mark.colour = QColor(250, 20, 40);
    mark.width = 3;
    return mark;
}

// A line or arrow: only the two end points matter, the box stays empty.
Mark line(MarkKind kind, QPointF from, QPointF to) {
    Mark mark = shape(kind, QRectF());
    mark.line = QLineF(from, to);
    return mark;
}

// A pen or highlighter stroke through the given points; the width argument replaces the default 3.
Mark stroke(MarkKind kind, std::vector<QPointF> points, double width) {
    Mark mark = shape(kind, QRectF());
    mark.points = std::move(points);
    mark.width = width;
    return mark;
}

// The box only carries the text's top-left corner; its 1x1 size is ignored, as
// ATextsFrameIsMeasuredFromItsTopLeft checks.
Mark text(QPointF topLeft, const QString& words, TextBackdrop backdrop, double size = 32) {
    Mark mark = shape(MarkKind::Text, QRectF(topLeft, QSizeF(1, 1)));
    mark.text = words;
    mark.backdrop = backdrop;
    mark.fontSize = size;
    return mark;
}

// A numbered circle; value is the number drawn inside it.
Mark number(QRectF box, int value) {
    Mark mark = shape(MarkKind::Number, box);
    mark.number = value;
    return mark;
}

// toAlignedRect widens a fractional frame outward to whole pixels, and the intersection keeps a
// frame that reaches past the picture from reading out of range. QRect's right and bottom are
// inclusive, hence the <= bounds.
bool anyPixelInFrameIs(const QImage& image, const QRectF& frame, QRgb colour) {
    const QRect area = frame.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (rgb(image.pixel(x, y)) == rgb(colour)) {
                return true;
            }
        }
    }
    return false;
}

// Draws one mark of each kind on a patterned picture and probes chosen pixels. It also requires
// that every changed pixel lies inside markBounds and that at least one pixel changed.
TEST(Marks, EachKindDrawsWhereItSaysAndNowhereElse) {
    const QRgb colour = qRgb(250, 20, 40);
    const QRgb white = qRgb(255, 255, 255);
    const QImage picture = patterned(200, 150);
    struct Case {
        const char* what;
        Mark mark;
        std::vector<QPoint> marked;     // pixels that are the mark's colour
        std::vector<QPoint> untouched;  // pixels inside its bounds left as they were
        // Pixels changed, yet not to the mark's colour: the picture seen
        // through it, blurred or pixelated.
        std::vector<QPoint> changed = {};
        std::vector<QRgb> inFrame = {};     // colours some pixel of its frame has
        std::vector<QRgb> notInFrame = {};  // colours none of its frame has
    };
    // Worked example: the box (40, 30, 80, 60) spans x 40..119 and y 30..89, and its width-3
    // outline is centred on the edges, so (80, 90) on the lower edge is coloured while the centre
    // (80, 60) keeps the picture. For the wide number box (20, 20, 120, 60) the largest centred
    // circle has diameter 60 about (80, 50), so it reaches x 50..110 and y 20..80.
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
        {"pen: through every point, round at the corners",
         stroke(MarkKind::Pen, {{30, 30}, {100, 80}, {170, 40}}, 5),
         {{30, 30}, {100, 80}, {170, 40}, {65, 55}},
         {{100, 60}, {30, 80}}},
        {"pen: one point is a dot", stroke(MarkKind::Pen, {{60, 60}}, 8), {{60, 60}, {58, 58}, {62, 61}}, {}},
        {"highlighter: the picture shows through",
         stroke(MarkKind::Highlighter, {{20, 120}, {180, 120}}, 16),
         {},
         {{100, 110}},
         {{100, 120}, {50, 125}, {170, 115}}},
        {"text with an outline",
         text(QPointF(30, 20), QStringLiteral("Mark\nWW"), TextBackdrop::Outline),
         {},
         {},
         {},
         {colour, white}},
        {"text on a box",
         text(QPointF(30, 20), QStringLiteral("Mark\nWW"), TextBackdrop::Box),
         {},
         {},
         {},
         {colour, white}},
        {"text alone",
         text(QPointF(30, 20), QStringLiteral("Mark\nWW"), TextBackdrop::None),
         {},
         {},
         {},
         {colour},
         {white}},
        {"number: a circle of the colour around the digit",
         number(QRectF(60, 30, 60, 60), 7),
         {{90, 39}, {69, 60}, {111, 60}, {90, 81}},
         {{61, 31}, {118, 88}},
         {},
         {white}},
        {"number in a wide box: the largest centred circle",
         number(QRectF(20, 20, 120, 60), 3),
         {{80, 23}, {55, 50}, {105, 50}},
         {},
         {},
         {white}},
        {"blur",
         shape(MarkKind::Blur, QRectF(40, 30, 100, 80)),
         {},
         {},
         {{80, 60}, {120, 70}, {40, 30}, {139, 109}}},
        {"pixelated",
         shape(MarkKind::Pixelate, QRectF(40, 30, 100, 80)),
         {},
         {},
         {{41, 31}, {80, 60}, {139, 109}}},
        {"solid box",
         shape(MarkKind::SolidBox, QRectF(40, 30, 100, 80)),
         {{40, 30}, {139, 109}, {80, 60}},
         {}},
    };
    // Each case flattens its single mark onto the same untouched picture, so no case sees
    // another's pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage result = flattenMarks(picture, {c.mark});
        ASSERT_EQ(result.size(), picture.size());
        for (const QPoint& p : c.marked) {
            // Marked pixels must match exactly in red, green and blue; antialiasing would fail
            // this, so probes sit well inside strokes and fills.
            EXPECT_EQ(rgb(result.pixel(p)), rgb(colour)) << p.x() << "," << p.y();
        }
        for (const QPoint& p : c.untouched) {
            // Untouched pixels are compared with alpha included, so even the alpha byte must be
            // left as it was.
            EXPECT_EQ(result.pixel(p), picture.pixel(p)) << p.x() << "," << p.y();
        }
        for (const QPoint& p : c.changed) {
            // A changed pixel must differ from both the picture and the mark's colour. This is how
            // a highlighter, blur or mosaic is told apart from a plain fill.
            EXPECT_NE(rgb(result.pixel(p)), rgb(picture.pixel(p))) << p.x() << "," << p.y();
            EXPECT_NE(rgb(result.pixel(p)), rgb(colour)) << p.x() << "," << p.y();
        }
        // Colour checks search the whole frame, not fixed points, because where a text's glyphs
        // land depends on the installed font.
        const QRectF frame = markFrame(c.mark);
        for (const QRgb wanted : c.inFrame) {
            EXPECT_TRUE(anyPixelInFrameIs(result, frame, wanted)) << std::hex << wanted;
        }
        for (const QRgb unwanted : c.notInFrame) {
            EXPECT_FALSE(anyPixelInFrameIs(result, frame, unwanted)) << std::hex << unwanted;
        }
        // Outside the mark's bounds, the capture pixel for pixel.
        const QRect bounds = markBounds(c.mark);
        int changedOutside = 0;
        int changedInside = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const bool changed = rgb(result.pixel(x, y)) != rgb(picture.pixel(x, y));
                (bounds.contains(x, y) ? changedInside : changedOutside) += changed ? 1 : 0;
            }
        }
        EXPECT_EQ(changedOutside, 0);
        // Guards against a mark that draws nothing, which would pass every check above trivially.
        EXPECT_GT(changedInside, 0);
    }
}

// The stroke crosses itself and turns back, yet each covered pixel must show one layer of
// highlight. Red and green come out at 100 * 0.6 + 0 * 0.4 = 60.
TEST(Marks, AHighlighterIsEquallyLightWhereItCrossesItself) {
    // Grey under blue at 40%: 100 * 0.6 + 250 * 0.4 = 160 in blue.
    const QImage picture = plain(200, 150, qRgb(100, 100, 100));
    // The stretch from (20, 20) to (180, 130) falls 0.6875 per unit of x, so it passes (60, 47.5).
    // At x = 100 both it and the last stretch reach y = 75, which is the crossing point probed
    // below.
    Mark marker = stroke(MarkKind::Highlighter, {{20, 20}, {180, 130}, {180, 20}, {20, 130}}, 16);
    marker.colour = QColor(0, 0, 250);
    const QImage result = flattenMarks(picture, {marker});
    const QRgb expected = qRgb(60, 60, 160);
    // On one stretch, where the first and the last stretches cross, and
    // where it turns back on itself.
    for (const QPoint p : {QPoint(60, 47), QPoint(100, 75), QPoint(178, 125)}) {
        const QRgb seen = result.pixel(p);
        // A tolerance of 2 per channel absorbs rounding in the blend; a doubled layer would land
        // far outside it.
        EXPECT_LE(std::abs(qRed(seen) - qRed(expected)), 2) << p.x() << "," << p.y();
        EXPECT_LE(std::abs(qGreen(seen) - qGreen(expected)), 2) << p.x() << "," << p.y();
        EXPECT_LE(std::abs(qBlue(seen) - qBlue(expected)), 2) << p.x() << "," << p.y();
    }
}

// Each colour must get white or black for text and digits. Dark colours such as black, blue and
// dark green get white; light ones such as yellow, pure green and pale blue get black.
TEST(Marks, TextAndDigitsStandOutInWhiteOrBlack) {
    struct Case {
        QColor colour;
        QColor contrast;
    };
    const Case cases[] = {
        {QColor(250, 20, 40), Qt::white},   {QColor(0, 0, 255), Qt::white},   {QColor(Qt::black), Qt::white},
        {QColor(30, 120, 30), Qt::white},   {QColor(255, 230, 0), Qt::black}, {QColor(Qt::white), Qt::black},
        {QColor(180, 220, 255), Qt::black}, {QColor(0, 255, 0), Qt::black},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contrastingColour(c.colour), c.contrast) << qPrintable(c.colour.name());
    }
}

// A view at twice the picture's size paints each mark over the picture with
// paintMark: where the flattened picture has a plain patch, the view shows
// the same colour, and outside the mark's bounds the view is the picture.
TEST(Marks, AViewAtTwiceTheScaleShowsWhatIsSaved) {
    // Each mark in this list leaves enough flat, evenly coloured area for the comparison below.
    const QImage picture = patterned(160, 120);
    // The fractional boxes check that the view and the saved picture agree on sub-pixel positions.
    const Mark cases[] = {
        shape(MarkKind::Rectangle, QRectF(30, 20, 70, 50), true),
        shape(MarkKind::Ellipse, QRectF(30.5, 20.25, 70, 50), true),
        number(QRectF(40, 30, 60, 60), 12),
        stroke(MarkKind::Pen, {{20, 20}, {140, 100}, {140, 30}}, 7),
        text(QPointF(10, 10), QStringLiteral("Two\nlines"), TextBackdrop::Box),
        shape(MarkKind::Pixelate, QRectF(30, 20, 100, 70)),
        shape(MarkKind::SolidBox, QRectF(30.4, 20.6, 60, 50)),
    };
    for (const Mark& mark : cases) {
        SCOPED_TRACE(static_cast<int>(mark.kind));
        const QImage saved = flattenMarks(picture, {mark});
        // FastTransformation copies each picture pixel into a 2x2 block without smoothing, so away
        // from the marks the view is the picture exactly.
        QImage view = picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                          .convertToFormat(QImage::Format_RGB32);
        {
            QPainter painter(&view);
            // With the painter scaled, paintMark gets the same picture-pixel coordinates that
            // flattenMarks used.
            painter.scale(2, 2);
            // The original picture is passed in so that mosaic and blur marks can read the pixels
            // under them.
            paintMark(painter, mark, picture);
        }
        const QRect bounds = markBounds(mark);
        int compared = 0;
        // Skipping the outer ring keeps the 3x3 neighbourhood below inside the picture.
        for (int y = 1; y + 1 < picture.height(); ++y) {
            for (int x = 1; x + 1 < picture.width(); ++x) {
                if (!bounds.contains(x, y)) {
                    // Two opposite corners of each 2x2 block are checked, enough to catch a block
                    // that was shifted or smoothed.
                    for (const QPoint p : {QPoint(2 * x, 2 * y), QPoint(2 * x + 1, 2 * y + 1)}) {
                        ASSERT_EQ(rgb(view.pixel(p)), rgb(picture.pixel(x, y))) << x << "," << y;
                    }
                    continue;
                }
                // A pixel counts as part of a patch only if the mark changed it and all eight
                // neighbours are equal to it. Only there can the view's antialiased edges not blur
                // the comparison.
                bool patch = rgb(saved.pixel(x, y)) != rgb(picture.pixel(x, y));
                for (int dy = -1; dy <= 1 && patch; ++dy) {
                    for (int dx = -1; dx <= 1 && patch; ++dx) {
                        patch = saved.pixel(x + dx, y + dy) == saved.pixel(x, y);
                    }
                }
                if (!patch) {
                    continue;
                }
                ++compared;
                for (const QPoint p : {QPoint(2 * x, 2 * y), QPoint(2 * x + 1, 2 * y + 1)}) {
                    ASSERT_EQ(rgb(view.pixel(p)), rgb(saved.pixel(x, y))) << x << "," << y;
                }
            }
        }
        // Without a minimum count, a mark whose saved result had no flat patch would pass without
        // comparing anything.
        EXPECT_GT(compared, 100) << "enough plain patches to compare";
    }
}

// Moving shifts every coordinate by the offset, and resizing maps the mark's old frame onto the
// new one. In the highlighter case the points span x 0..40 and y 0..20 and are mapped onto (10,
// 10, 20, 40), so x halves and y doubles: (40, 10) goes to (30, 30) and (20, 20) to (20, 50).
TEST(Marks, MovingAndResizingCarryEveryCoordinate) {
    const Mark words = text(QPointF(10, 10), QStringLiteral("Resize me"), TextBackdrop::Outline, 20);
    const QRectF wordsFrame = markFrame(words);
    struct Case {
        const char* what;
        Mark mark;
        QPointF offset;
        Mark moved;
        QRectF frame;
        Mark resized;
    };
    // Copies the mark, applies a change to the copy and returns it, so each expected mark is
    // written as a change to a starting mark.
    const auto with = [](Mark mark, auto change) {
        change(mark);
        return mark;
    };
    // Stroke widths stay as they were (4 and 12) when resized. A frame with negative width and
    // height, such as (60, 20, -60, -20), is taken as its normalised rectangle (0, 0, 60, 20). An
    // arrow's start (120, 20) lands on (50, 0), so its direction survives.
    const Case cases[] = {
        {"rectangle, to a frame given back to front",
         shape(MarkKind::Rectangle, QRectF(10, 20, 30, 40)),
         {5, -5},
         shape(MarkKind::Rectangle, QRectF(15, 15, 30, 40)),
         QRectF(60, 20, -60, -20),
         shape(MarkKind::Rectangle, QRectF(0, 0, 60, 20))},
        {"arrow drawn right to left keeps its direction",
         line(MarkKind::Arrow, {120, 20}, {20, 80}),
         {1, 2},
         line(MarkKind::Arrow, {121, 22}, {21, 82}),
         QRectF(0, 0, 50, 30),
         line(MarkKind::Arrow, {50, 0}, {0, 30})},
        {"level line: no height to stretch",
         line(MarkKind::Line, {20, 50}, {120, 50}),
         {0, 5},
         line(MarkKind::Line, {20, 55}, {120, 55}),
         QRectF(0, 10, 50, 30),
         line(MarkKind::Line, {0, 10}, {50, 10})},
        {"upright pen stroke: no width to stretch",
         stroke(MarkKind::Pen, {{30, 10}, {30, 40}, {30, 70}}, 4),
         {-10, 10},
         stroke(MarkKind::Pen, {{20, 20}, {20, 50}, {20, 80}}, 4),
         QRectF(100, 0, 20, 30),
         stroke(MarkKind::Pen, {{100, 0}, {100, 15}, {100, 30}}, 4)},
        {"highlighter stroke",
         stroke(MarkKind::Highlighter, {{0, 0}, {40, 10}, {20, 20}}, 12),
         {3, 3},
         stroke(MarkKind::Highlighter, {{3, 3}, {43, 13}, {23, 23}}, 12),
         QRectF(10, 10, 20, 40),
         stroke(MarkKind::Highlighter, {{10, 10}, {30, 30}, {20, 50}}, 12)},
        {"text twice as tall: twice the size, at the frame's corner",
         words,
         {3, 4},
         with(words, [](Mark& m) { m.box.translate(3, 4); }),
         QRectF(QPointF(5, 6), wordsFrame.size() * 2),
         with(words,
              [](Mark& m) {
                  // The font size doubles from 20 to 40 because the new frame is twice the
                  // measured frame's height.
                  m.box.moveTopLeft(QPointF(5, 6));
                  m.fontSize = 40;
              })},
        {"text squeezed flat: still readable at the smallest size",
         words,
         {0, 0},
         words,
         QRectF(0, 0, 100, 1),
         with(words,
              [](Mark& m) {
                  m.box.moveTopLeft(QPointF(0, 0));
                  // A 1-pixel-high frame would give a near-zero size; the expected mark stops at
                  // 4.
                  m.fontSize = 4;
              })},
        {"number stays round",
         number(QRectF(10, 10, 40, 40), 4),
         {5, -5},
         number(QRectF(15, 5, 40, 40), 4),
         QRectF(0, 0, 100, 60),
         number(QRectF(0, 0, 60, 60), 4)},
        {"pixelated box",
         shape(MarkKind::Pixelate, QRectF(10, 10, 40, 40)),
         {-10, -10},
         shape(MarkKind::Pixelate, QRectF(0, 0, 40, 40)),
         QRectF(5, 5, 10, 80),
         shape(MarkKind::Pixelate, QRectF(5, 5, 10, 80))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Relies on Mark's operator== comparing every field, so a stray change to any coordinate
        // fails.
        EXPECT_EQ(movedMark(c.mark, c.offset), c.moved);
        EXPECT_EQ(resizedMark(c.mark, c.frame), c.resized);
    }
}

// The text's frame starts at the box's top-left corner and follows the text and font size, not the
// box's size, for every backdrop style.
TEST(Marks, ATextsFrameIsMeasuredFromItsTopLeft) {
    for (const TextBackdrop backdrop : {TextBackdrop::None, TextBackdrop::Outline, TextBackdrop::Box}) {
        SCOPED_TRACE(static_cast<int>(backdrop));
        const Mark words = text(QPointF(10, 20), QStringLiteral("Some words"), backdrop, 24);
        const QRectF frame = markFrame(words);
        EXPECT_EQ(frame.topLeft(), QPointF(10, 20));
        EXPECT_GT(frame.width(), 24);
        EXPECT_GT(frame.height(), 12);

        Mark stretched = words;
        stretched.box.setSize(QSizeF(500, 3));
        // The box's size is set to something absurd to show it plays no part in the frame.
        EXPECT_EQ(markFrame(stretched), frame) << "the box's size says nothing";

        Mark moved = words;
        moved.box.moveTopLeft(QPointF(30, 5));
        // The corner moved from (10, 20) to (30, 5), so the frame moves by (20, -15) unchanged in
        // size.
        EXPECT_EQ(markFrame(moved), frame.translated(20, -15));

        Mark twoLines = words;
        twoLines.text = QStringLiteral("Some words\nand more words");
        // A second, longer line must add at least half again to the height and widen the frame.
        EXPECT_GT(markFrame(twoLines).height(), frame.height() * 1.5);
        EXPECT_GT(markFrame(twoLines).width(), frame.width());

        Mark larger = words;
        larger.fontSize = 48;
        EXPECT_GT(markFrame(larger).height(), frame.height() * 1.5);
        // The drawn pixels lie in the bounds, and the frame within them.
        EXPECT_TRUE(QRectF(markBounds(words)).contains(frame));
    }
}

TEST(Marks, AHiddenBoxShowsNothingOfTheMarksUnderIt) {
    const QImage picture = patterned(200, 150);
    const Mark hidden = shape(MarkKind::Pixelate, QRectF(50, 40, 100, 60));
    const Mark under = shape(MarkKind::Rectangle, QRectF(70, 55, 40, 20), true);
    // The filled rectangle (70, 55, 40, 20) lies wholly inside the mosaic (50, 40, 100, 60); drawn
    // before it, it must leave no trace in the mosaic's colours.
    const QImage plain = flattenMarks(picture, {hidden});
    const QImage covered = flattenMarks(picture, {under, hidden});
    EXPECT_EQ(plain, covered) << "the rectangle under the pixelated box is gone without a trace";
    const QImage onTop = flattenMarks(picture, {hidden, under});
    // Order decides visibility: the same rectangle drawn after the mosaic covers part of it.
    EXPECT_NE(onTop, plain) << "drawn after it, the rectangle shows";
    // A solid box is its colour, edge to edge.
    Mark solid = shape(MarkKind::SolidBox, QRectF(10, 10, 30, 20));
    solid.colour = QColor(0, 0, 0);
    const QImage boxed = flattenMarks(picture, {solid});
    // The box (10, 10, 30, 20) covers x 10..39 and y 10..29, so both of its corner pixels are
    // black and (40, 29), one step to the right, is untouched.
    EXPECT_EQ(boxed.pixel(10, 10) & 0xffffff, 0u);
    EXPECT_EQ(boxed.pixel(39, 29) & 0xffffff, 0u);
    EXPECT_EQ(boxed.pixel(40, 29), picture.pixel(40, 29));
}

// Two different texts, each reaching out of the box across the pixels the
// blocks take their colours from: inside the box, nothing tells them apart.
TEST(Marks, APixelatedBoxShowsNothingOfATextUnderIt) {
    // The text below starts left of and above the box and ends past its right side. The pixels the
    // mosaic blocks take their colours from are therefore touched by the text as well as the
    // picture.
    const QImage picture = patterned(240, 150);
    const QRect box(60, 40, 110, 60);
    const Mark hidden = shape(MarkKind::Pixelate, box);
    for (const TextBackdrop backdrop : {TextBackdrop::None, TextBackdrop::Outline, TextBackdrop::Box}) {
        SCOPED_TRACE(static_cast<int>(backdrop));
        const Mark password = text(QPointF(40, 30), QStringLiteral("hunter2 pw\nmore"), backdrop, 30);
        const Mark other = text(QPointF(40, 30), QStringLiteral("s3cret!! x\nW"), backdrop, 30);
        // These assertions check the test's own setup, so that a font change making the text
        // smaller fails loudly instead of testing nothing.
        ASSERT_LT(markFrame(password).left(), box.left());
        ASSERT_LT(markFrame(password).top(), box.top());
        ASSERT_GT(markFrame(password).right(), box.right());
        const QImage first = flattenMarks(picture, {password, hidden});
        const QImage second = flattenMarks(picture, {other, hidden});
        // Around the box the two texts must still differ, or the comparison inside would prove
        // nothing.
        EXPECT_NE(first, second) << "the texts show around the box";
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                // Any difference inside the box would let the covered text be told apart.
                ASSERT_EQ(first.pixel(x, y), second.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

// Hiding marks over hiding marks: whatever one mark covers gives nothing to
// any other, whichever is drawn first and however they overlap. The secret
// lies only under the mosaics and solid boxes (a blur shows its own pixels
// softened, which is all a blur promises); two secrets give one picture.
TEST(Marks, NoHiddenPixelReachesTheResultThroughAnotherHidingMark) {
    // Each case paints one of two different secrets onto the same background and flattens the same
    // marks over both, after checking that the secrets differ only under mosaics or solid boxes.
    // The two results must then be equal everywhere, and outside all marks equal to the input.
    const QImage background = patterned(260, 180);
    // A dark secret on white, like text on a form.
    const auto withSecret = [&](const QRect& where, const QString& secret) {
        // A fresh copy per call, so the two secrets never share a picture.
        QImage picture = background.copy();
        QPainter painter(&picture);
        painter.fillRect(where, Qt::white);
        painter.setPen(Qt::black);
        QFont font;
        font.setPixelSize(16);
        painter.setFont(font);
        painter.drawText(where, Qt::AlignCenter, secret);
        return picture;
    };
    const auto hiding = [](MarkKind kind, QRect box) {
        Mark mark = shape(kind, QRectF(box));
        // A colour distinct from the default red, so a solid box cannot be mistaken for other
        // marks.
        mark.colour = QColor(30, 60, 90);
        return mark;
    };
    const QRect big(40, 40, 180, 60);
    struct Case {
        const char* what;
        QRect secret;  // lies under the concealing marks only
        std::vector<Mark> marks;
    };
    const Case cases[] = {
        {"small mosaics inside a mosaic",
         big,
         {hiding(MarkKind::Pixelate, big), hiding(MarkKind::Pixelate, QRect(70, 55, 24, 24)),
          hiding(MarkKind::Pixelate, QRect(150, 60, 30, 14))}},
        {"a mosaic under a larger mosaic",
         big,
         {hiding(MarkKind::Pixelate, QRect(70, 55, 24, 24)), hiding(MarkKind::Pixelate, big)}},
        {"two mosaics partly over each other",
         QRect(60, 50, 120, 40),
         {hiding(MarkKind::Pixelate, QRect(40, 40, 110, 60)),
          hiding(MarkKind::Pixelate, QRect(120, 30, 100, 70))}},
        {"the same, the other way round",
         QRect(60, 50, 120, 40),
         {hiding(MarkKind::Pixelate, QRect(120, 30, 100, 70)),
          hiding(MarkKind::Pixelate, QRect(40, 40, 110, 60))}},
        {"a mosaic over a solid box and beyond",
         big,
         {hiding(MarkKind::SolidBox, big), hiding(MarkKind::Pixelate, QRect(180, 50, 60, 40))}},
        {"a solid box over a mosaic and beyond",
         big,
         {hiding(MarkKind::Pixelate, QRect(180, 50, 60, 40)), hiding(MarkKind::SolidBox, big)}},
        {"a mosaic inside a solid box",
         big,
         {hiding(MarkKind::SolidBox, big), hiding(MarkKind::Pixelate, QRect(80, 50, 40, 30))}},
        {"a blur over a mosaic and beyond",
         big,
         {hiding(MarkKind::Pixelate, big), hiding(MarkKind::Blur, QRect(150, 20, 100, 100))}},
        {"a blur under a mosaic, reaching out of it",
         big,
         {hiding(MarkKind::Blur, QRect(150, 20, 100, 100)), hiding(MarkKind::Pixelate, big)}},
        {"a blur inside a mosaic",
         big,
         {hiding(MarkKind::Pixelate, big), hiding(MarkKind::Blur, QRect(60, 50, 60, 30))}},
        {"mosaic, solid box and blur stacked across each other",
         QRect(60, 50, 110, 40),
         {hiding(MarkKind::Blur, QRect(20, 20, 90, 90)), hiding(MarkKind::Pixelate, QRect(60, 45, 70, 50)),
          hiding(MarkKind::SolidBox, QRect(125, 45, 60, 50)),
          hiding(MarkKind::Pixelate, QRect(100, 30, 50, 20))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage first = withSecret(c.secret, QStringLiteral("PASSWORD: hunter2"));
        const QImage second = withSecret(c.secret, QStringLiteral("WWW xx 0000 ##"));
        // Makes sure the two secrets really differ, so the equal results below mean something.
        ASSERT_NE(first, second);
        // The secret lies wholly under a mosaic or a solid box.
        for (int y = 0; y < first.height(); ++y) {
            for (int x = 0; x < first.width(); ++x) {
                if (first.pixel(x, y) != second.pixel(x, y)) {
                    // A differing pixel under only a blur would be allowed to show softened, so
                    // every one must be under a mosaic or solid box; blur marks are excluded here.
                    ASSERT_TRUE(std::any_of(c.marks.begin(), c.marks.end(),
                                            [x, y](const Mark& m) {
                                                return m.kind != MarkKind::Blur &&
                                                       markBounds(m).contains(x, y);
                                            }))
                        << x << "," << y;
                }
            }
        }
        // Both pictures go through the same marks in the same order.
        const QImage a = flattenMarks(first, c.marks);
        const QImage b = flattenMarks(second, c.marks);
        int differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
            }
        }
        // Counting instead of asserting per pixel reports how much of the secret got through.
        EXPECT_EQ(differing, 0);
        // Outside the marks the picture is as it was.
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                // A pixel outside every mark's bounds must come through exactly, alpha included.
                const bool marked = std::any_of(c.marks.begin(), c.marks.end(), [x, y](const Mark& m) {
                    return markBounds(m).contains(x, y);
                });
                if (!marked) {
                    ASSERT_EQ(a.pixel(x, y), first.pixel(x, y)) << x << "," << y;
                }
            }
        }
    }
}

TEST(Marks, TheFlattenedPictureKeepsItsScaleAndDrawsInPicturePixels) {
    // A premultiplied-alpha picture with a device pixel ratio of 2 checks that the output format
    // and scale do not follow the input.
    QImage picture = patterned(200, 150).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2.0);
    const Mark box = shape(MarkKind::Rectangle, QRectF(40, 30, 80, 60), true);
    const QImage result = flattenMarks(picture, {box});
    EXPECT_EQ(result.format(), QImage::Format_RGB32);
    EXPECT_EQ(result.devicePixelRatio(), 2.0);
    // Mark coordinates are picture pixels, not device-independent ones: at ratio 2 the box (40,
    // 30, 80, 60) still covers pixel (41, 31), not (82, 62).
    EXPECT_EQ(rgb(result.pixel(41, 31)), rgb(qRgb(250, 20, 40)));
    // (130, 100) is past the box's right edge at x 119, so it keeps the picture's colour.
    EXPECT_EQ(rgb(result.pixel(130, 100)), rgb(picture.pixel(130, 100)));
}

// A text is measured once and found again by what it is drawn from: two
// texts that differ in one thing only, measured and drawn in any order and
// with many others between, each keep their own frame and pixels.
TEST(Marks, TextsThatDifferInOneThingAreMeasuredAndDrawnApart) {
    // The text mixes CJK characters and two lines so that the variants below exercise the shaping
    // and line layout.
    const Mark base = text(QPointF(20, 15), QStringLiteral("Same 文字\nlines"), TextBackdrop::Outline, 24);
    // The first entry is the unchanged text; every other entry differs from it in one field only.
    std::vector<std::pair<const char*, Mark>> variants{{"as it is", base}};
    const auto variant = [&](const char* what, const std::function<void(Mark&)>& change) {
        Mark mark = base;
        change(mark);
        variants.emplace_back(what, mark);
    };
    variant("other words", [](Mark& m) { m.text = QStringLiteral("Same 文字\nlinez"); });
    variant("a larger font", [](Mark& m) { m.fontSize = 30; });
    variant("a box behind", [](Mark& m) { m.backdrop = TextBackdrop::Box; });
    variant("no backdrop", [](Mark& m) { m.backdrop = TextBackdrop::None; });
    // Looks for an installed family other than the one the text uses by default. QFontInfo must
    // resolve it to itself, so the variant really changes the font; if none is found, that variant
    // is left out.
    const QStringList families = QFontDatabase::families();
    const QString usual = QFontInfo(textFont(base)).family();
    for (const QString& family : families) {
        if (family != usual && QFontInfo(QFont(family)).family() == family) {
            variant("another family", [&](Mark& m) { m.fontFamily = family; });
            break;
        }
    }
    const QImage picture = plain(260, 120, qRgb(90, 120, 150));
    struct Seen {
        QRectF frame;
        QRect bounds;
        QImage drawn;
    };
    // Frame, bounds and flattened picture are taken together, so each look measures and draws the
    // mark.
    const auto look = [&](const Mark& mark) {
        return Seen{markFrame(mark), markBounds(mark), flattenMarks(picture, {mark})};
    };
    std::vector<Seen> first;
    for (const auto& [what, mark] : variants) {
        first.push_back(look(mark));
    }
    // Each variant must draw differently from the first, or the comparisons later could not tell
    // them apart.
    for (std::size_t i = 1; i < variants.size(); ++i) {
        SCOPED_TRACE(variants[i].first);
        EXPECT_NE(first[i].drawn, first[0].drawn) << "drawn as the first";
    }
    // Backwards, then each after many other texts.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t n = 0; n < variants.size(); ++n) {
            const std::size_t i = round == 0 ? variants.size() - 1 - n : n;
            SCOPED_TRACE(std::string(variants[i].first) + (round == 0 ? ", backwards" : ", after others"));
            if (round == 1) {
                for (int other = 0; other < 40; ++other) {
                    Mark others = variants[i].second;
                    others.text = QStringLiteral("other %1").arg(other);
                    // The returned frame is discarded; the call is made only for the measuring it
                    // does.
                    markFrame(others);
                }
            }
            // Moved and recoloured, it is the same text elsewhere.
            Mark moved = variants[i].second;
            moved.box.translate(3, 4);
            moved.colour = QColor(10, 200, 30);
            EXPECT_EQ(markFrame(moved), first[i].frame.translated(3, 4));
            EXPECT_EQ(markBounds(moved), first[i].bounds.translated(3, 4));
            // The unchanged variant must give the same frame, bounds and pixels as the first time.
            const Seen again = look(variants[i].second);
            EXPECT_EQ(again.frame, first[i].frame);
            EXPECT_EQ(again.bounds, first[i].bounds);
            EXPECT_EQ(again.drawn, first[i].drawn);
        }
    }
}

// The caret stands where the glyphs are: at the start of each line, after
// the last character of a line at its frame's end, and a point on a line
// finds the gap the caret was drawn at.
TEST(Marks, TheCaretStandsBetweenTheCharactersAsTheyAreDrawn) {
    // The first line holds a two-unit emoji, so its UTF-16 length is 7 ("A", "b", the CJK
    // character, 2 units for the emoji, space, "x"). Positions are UTF-16 indices. The trailing
    // newline leaves an empty third line.
    for (const TextBackdrop backdrop : {TextBackdrop::None, TextBackdrop::Outline, TextBackdrop::Box}) {
        SCOPED_TRACE(static_cast<int>(backdrop));
        const QString first = QStringLiteral("Ab字😀 x");
        const Mark words = text(QPointF(10, 20), first + QStringLiteral("\nsecond line\n"), backdrop, 24);
        const Mark firstLine = text(QPointF(10, 20), first, backdrop, 24);
        const QRectF frame = markFrame(firstLine);
        const QRectF start = textCaret(words, 0);
        // The caret's inset from the frame is the backdrop's padding. The inset on the left must
        // equal the one at the top.
        const double padding = start.left() - frame.left();
        EXPECT_GE(padding, 0);
        EXPECT_DOUBLE_EQ(start.top() - frame.top(), padding);
        EXPECT_DOUBLE_EQ(start.width(), 0);
        // A caret is zero wide and as tall as a line, which for a one-line text is the frame
        // height minus padding at top and bottom.
        EXPECT_NEAR(start.height(), frame.height() - 2 * padding, 0.01);
        // Half a pixel of tolerance allows for fractional glyph advances.
        EXPECT_NEAR(textCaret(words, first.size()).left(), frame.right() - padding, 0.5)
            << "after the first line's last character";
        // Position 8, just after the newline, is the start of the second line: same left edge,
        // lower down.
        const QRectF second = textCaret(words, first.size() + 1);
        EXPECT_DOUBLE_EQ(second.left(), start.left());
        EXPECT_GT(second.top(), start.bottom() - 1);
        // At the very end of the text, after the last newline, the caret sits at the start of the
        // empty third line.
        const QRectF last = textCaret(words, words.text.size());
        EXPECT_DOUBLE_EQ(last.left(), start.left()) << "an empty last line";
        EXPECT_GT(last.top(), second.bottom() - 1);

        // Every gap found again from the middle of its caret, never the
        // middle of the emoji's two halves.
        for (qsizetype position = 0; position <= words.text.size(); ++position) {
            // Skipping the low half of a surrogate pair leaves only positions where a caret can
            // stand; the emoji has no gap between its halves.
            if (position > 0 && words.text[position].isLowSurrogate()) {
                continue;
            }
            const QRectF caret = textCaret(words, position);
            // The caret's centre must map back to exactly the position it was drawn for, so
            // clicking and drawing agree.
            EXPECT_EQ(textPositionAt(words, caret.center()), position) << position;
        }
        // Outside the text, the nearest gap of the nearest line.
        EXPECT_EQ(textPositionAt(words, QPointF(-50, second.center().y())), first.size() + 1);
        // A point far to the right of the first line finds the end of that line, before its
        // newline, not the start of the next.
        EXPECT_EQ(textPositionAt(words, QPointF(900, start.center().y())), first.size());
        // A point above the text belongs to the first line, and its x picks that line's end.
        EXPECT_EQ(textPositionAt(words, QPointF(900, -40)), first.size());
        // A point below the text belongs to the empty last line, which is the end of the text.
        EXPECT_EQ(textPositionAt(words, QPointF(-50, 900)), words.text.size());
    }
}

TEST(Marks, ATextsLengthCountsCharactersNotHalves) {
    EXPECT_EQ(textLength(QString()), 0);
    // The newline counts as one character.
    EXPECT_EQ(textLength(QStringLiteral("ab\n字")), 4);
    // The emojis take two UTF-16 units each, five units in all, but count as three characters.
    EXPECT_EQ(textLength(QStringLiteral("😀😀x")), 3);
}

}  // namespace
}  // namespace pixvane
