// The editor's document without any widget: each change as one step of its
// history, undone and redone exactly, and the rules of each kind of mark.
#include "editor/core/mark_document.h"

#include "editor/core/mark_kinds.h"
#include "editor/patterned_picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pixvane {
namespace {

// A mark of the given kind with only its box set; every other field keeps Mark's default.
Mark boxed(MarkKind kind, QRectF box) {
    Mark mark;
    mark.kind = kind;
    mark.box = box;
    return mark;
}

// A text mark in a 1 x 1 box at `at`; only the text and box matter to the tests.
Mark words(QPointF at, const QString& text) {
    Mark mark = boxed(MarkKind::Text, QRectF(at, QSizeF(1, 1)));
    mark.text = text;
    return mark;
}

// Serials 1 to 5, bottom to top: a rectangle, a number, a text, a number,
// a blur. The numbers as made: 1 and 2.
std::vector<Mark> startingMarks() {
    // The stored numbers match the order in which these marks were made.
    Mark first = boxed(MarkKind::Number, QRectF(100, 10, 30, 30));
    first.number = 1;
    Mark second = boxed(MarkKind::Number, QRectF(140, 10, 30, 30));
    second.number = 2;
    return {boxed(MarkKind::Rectangle, QRectF(10, 20, 40, 30)), first,
            words(QPointF(20, 60), QStringLiteral("旧的")), second,
            boxed(MarkKind::Blur, QRectF(60, 40, 30, 20))};
}

// Serials in stacking order, bottom first. They name marks across changes while their places in
// the list move.
std::vector<int> serialsOf(const MarkDocument& document) {
    std::vector<int> serials;
    for (const PlacedMark& placed : document.placed()) {
        serials.push_back(placed.serial);
    }
    return serials;
}

// Each case starts from a fresh document holding the five starting marks and applies one change.
// It must add exactly one history step, and undo and redo must restore marks, serials and picture.
// A case without expected marks must leave both history and marks as they were.
TEST(MarkDocument, EachChangeIsOneStepThatUndoAndRedoPutBackExactly) {
    // `red` is the default style; `blue` differs from it only in colour and `thick` only in width.
    MarkStyle red;
    MarkStyle blue = red;
    blue.colour = QColor(0, 0, 255);
    MarkStyle thick = red;
    thick.width = 9;
    struct Case {
        const char* what;
        std::function<void(MarkDocument&)> change;
        // The marks and their serials after it; none when it makes no step.
        std::optional<std::vector<Mark>> marks;
        std::vector<int> serials;
    };
    const std::vector<Mark> start = startingMarks();
    // Copies the starting marks and applies an edit, so each expected result is written as its
    // difference from the start.
    const auto changed = [&](std::function<void(std::vector<Mark>&)> edit) {
        std::vector<Mark> marks = start;
        edit(marks);
        return marks;
    };
    // The remove, move, restyle and crop calls take serials, so serial 2 is the first number, not
    // index 2.
    const Case cases[] = {
        {"the first number deleted: the second closes ranks",
         [](MarkDocument& d) { d.remove({2}); },
         changed([](std::vector<Mark>& m) {
             // Deleting serial 2 removes index 1; the number made second, now at index 2, becomes
             // 1.
             m.erase(m.begin() + 1);
             m[2].number = 1;
         }),
         {1, 3, 4, 5}},
        {"a mark that is not there deleted", [](MarkDocument& d) { d.remove({9}); }, std::nullopt, {}},
        {"two marks moved",
         [](MarkDocument& d) {
             // Serials 3 and 1 are indices 2 and 0; the text and the rectangle move.
             d.move({3, 1}, QPointF(5, -2));
         },
         changed([](std::vector<Mark>& m) {
             m[0] = movedMark(m[0], QPointF(5, -2));
             m[2] = movedMark(m[2], QPointF(5, -2));
         }),
         {1, 2, 3, 4, 5}},
        {"brought to the front in their own order, numbers as they were made",
         [](MarkDocument& d) {
             // Serials 1 and 4 end on top with 1 below 4, as they stood before, whatever order
             // they were given in. The number on top keeps 2.
             d.bringToFront({4, 1});
         },
         changed([&](std::vector<Mark>& m) {
             m = {start[1], start[2], start[4], start[0], start[3]};
         }),
         {2, 3, 5, 1, 4}},
        {"sent to the back in their own order",
         [](MarkDocument& d) {
             // Serial 3 ends below serial 5, their own order, both under the rest.
             d.sendToBack({5, 3});
         },
         changed([&](std::vector<Mark>& m) {
             m = {start[2], start[4], start[0], start[1], start[3]};
         }),
         {3, 5, 1, 2, 4}},
        {"brought to the front where it is already: still a step",
         [](MarkDocument& d) { d.bringToFront({5}); },
         start,
         {1, 2, 3, 4, 5}},
        {"recoloured: a blur has no colour",
         [&](MarkDocument& d) {
             // Only the rectangle (1) and the text (3) take the new colour; the blur (5) is
             // unchanged.
             d.restyle({1, 3, 5}, red, blue);
         },
         changed([](std::vector<Mark>& m) {
             m[0].colour = QColor(0, 0, 255);
             m[2].colour = QColor(0, 0, 255);
         }),
         {1, 2, 3, 4, 5}},
        {"a width given to marks without one",
         [&](MarkDocument& d) {
             // A number, a text and a blur take no width, so the restyle changes nothing and
             // records no step.
             d.restyle({2, 3, 5}, red, thick);
         },
         std::nullopt,
         {}},
        {"a text's new words",
         [](MarkDocument& d) { d.setText(3, QStringLiteral("新的")); },
         changed([](std::vector<Mark>& m) { m[2].text = QStringLiteral("新的"); }),
         {1, 2, 3, 4, 5}},
        {"a text emptied", [](MarkDocument& d) { d.setText(3, QString()); }, std::nullopt, {}},
        {"a text given the words it has",
         [](MarkDocument& d) { d.setText(3, QStringLiteral("旧的")); },
         std::nullopt,
         {}},
        {"a text given as many words as a text may hold",
         [](MarkDocument& d) { d.setText(3, QString(kLongestText, QChar(u'字'))); },
         changed([](std::vector<Mark>& m) { m[2].text = QString(kLongestText, QChar(u'字')); }),
         {1, 2, 3, 4, 5}},
        {"a text given one character more",
         [](MarkDocument& d) { d.setText(3, QString(kLongestText + 1, QChar(u'字'))); },
         std::nullopt,
         {}},
        {"a character beyond the first plane counts once",
         [](MarkDocument& d) { d.setText(3, QString::fromUcs4(std::u32string(kLongestText, U'😀').c_str())); },
         changed([](std::vector<Mark>& m) {
             // Each emoji is one code point but two UTF-16 units; the text is still accepted, so
             // the limit counts code points.
             m[2].text = QString::fromUcs4(std::u32string(kLongestText, U'😀').c_str());
         }),
         {1, 2, 3, 4, 5}},
        {"a text too long added: left out, the others kept",
         [](MarkDocument& d) {
             // The over-long text is dropped while the ellipse is added, taking the next serial,
             // 6.
             d.add({words(QPointF(5, 5), QString(kLongestText + 1, QChar(u'a'))),
                    boxed(MarkKind::Ellipse, QRectF(1, 2, 3, 4))});
         },
         changed([](std::vector<Mark>& m) { m.push_back(boxed(MarkKind::Ellipse, QRectF(1, 2, 3, 4))); }),
         {1, 2, 3, 4, 5, 6}},
        {"only a text too long added",
         [](MarkDocument& d) { d.add({words(QPointF(5, 5), QString(kLongestText + 1, QChar(u'a')))}); },
         std::nullopt,
         {}},
        {"words given to a rectangle",
         [](MarkDocument& d) { d.setText(1, QStringLiteral("新的")); },
         std::nullopt,
         {}},
        {"reshaped",
         [](MarkDocument& d) { d.reshape(1, boxed(MarkKind::Rectangle, QRectF(0, 0, 90, 90))); },
         changed([](std::vector<Mark>& m) { m[0].box = QRectF(0, 0, 90, 90); }),
         {1, 2, 3, 4, 5}},
        {"reshaped to what it is", [&](MarkDocument& d) { d.reshape(1, start[0]); }, std::nullopt, {}},
        {"pasted twice: on top, further on each time, numbered after the others",
         [](MarkDocument& d) {
             // The first paste takes serials 6 and 7. After undoing it, the second paste gets 8
             // and 9, so serials are never reused. The pasted number becomes 3, after the two
             // numbers present, and both copies land at an offset of (20, 20).
             d.copy({2, 1});
             d.paste();
             d.history().undo();
             d.paste();
         },
         changed([](std::vector<Mark>& m) {
             Mark rectangle = movedMark(m[0], QPointF(20, 20));
             Mark number = movedMark(m[1], QPointF(20, 20));
             number.number = 3;
             m.push_back(rectangle);
             m.push_back(number);
         }),
         {1, 2, 3, 4, 5, 8, 9}},
        {"pasted with nothing copied", [](MarkDocument& d) { d.paste(); }, std::nullopt, {}},
        {"cropped: the marks keep their places on the picture",
         [](MarkDocument& d) { d.crop(QRect(10, 5, 150, 80)); },
         changed([](std::vector<Mark>& m) {
             // Cropping at (10, 5) moves every mark by (-10, -5), so each stays over the same
             // pixels.
             for (Mark& mark : m) {
                 mark = movedMark(mark, QPointF(-10, -5));
             }
         }),
         {1, 2, 3, 4, 5}},
        {"cropped to the whole picture and more",
         [](MarkDocument& d) { d.crop(QRect(-5, -5, 400, 300)); },
         std::nullopt,
         {}},
        {"cropped to nothing", [](MarkDocument& d) { d.crop(QRect(500, 500, 10, 10)); }, std::nullopt, {}},
    };
    // The 200 x 100 picture lets the crop cases keep part of it or miss it entirely.
    const QImage picture = patterned(200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkDocument document(picture);
        int changes = 0;
        // Counts change notices; it is reset after the setup add so that only the change under
        // test counts.
        document.setOnChange([&] { ++changes; });
        document.add(start);
        ASSERT_EQ(document.marks(), start);
        const QImage before = document.picture();
        // The count after the setup add; a change must raise it by exactly one or leave it.
        const int steps = document.history().count();
        changes = 0;
        c.change(document);
        if (!c.marks) {
            EXPECT_EQ(document.history().count(), steps) << "no step";
            EXPECT_EQ(document.marks(), start);
            continue;
        }
        EXPECT_EQ(document.history().count(), steps + 1);
        EXPECT_GT(changes, 0) << "the scene is told";
        EXPECT_EQ(document.marks(), *c.marks);
        EXPECT_EQ(serialsOf(document), c.serials);
        const QImage after = document.picture();
        // Undo must also restore the picture, which only crop changes.
        document.history().undo();
        EXPECT_EQ(document.marks(), start) << "undone";
        EXPECT_EQ(serialsOf(document), (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(document.picture(), before);
        document.history().redo();
        EXPECT_EQ(document.marks(), *c.marks) << "redone";
        EXPECT_EQ(document.picture(), after);
    }
}

// Four numbers are made, then reordered, deleted and undone. Each number's value follows the order
// in which its mark was made among the marks present, never its place in the stack or the value it
// arrived with.
TEST(MarkDocument, NumbersCountInTheOrderTheyWereMadeWhateverWasDeletedOrUndone) {
    MarkDocument document(patterned(200, 100));
    const auto numbers = [&] {
        std::vector<int> result;
        for (const Mark& mark : document.marks()) {
            result.push_back(mark.number);
        }
        return result;
    };
    for (int i = 0; i < 4; ++i) {
        Mark number = boxed(MarkKind::Number, QRectF(10 + 40 * i, 10, 30, 30));
        number.number = 7;  // whatever it says, the document counts
        document.add({number});
    }
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4}));
    document.sendToBack({4});
    // Stacking leaves numbers alone: the fourth made is still 4, now at the bottom.
    EXPECT_EQ(numbers(), (std::vector<int>{4, 1, 2, 3}));
    document.remove({1, 3});
    // After deleting serials 1 and 3, the survivors are renumbered by order of making: serial 2
    // becomes 1 and serial 4 becomes 2.
    EXPECT_EQ(numbers(), (std::vector<int>{2, 1}));
    document.history().undo();
    EXPECT_EQ(numbers(), (std::vector<int>{4, 1, 2, 3}));
    document.history().undo();
    document.history().undo();
    // Three undos reverse the delete, the send to back and the fourth add.
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    document.copy({1});
    document.paste();  // the redo step goes: the pasted number is the fourth made
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(MarkDocument, MovesOfTheSameMarksAreOneStepAndShareWhatTheyLeave) {
    MarkDocument document(patterned(200, 100));
    document.add(startingMarks());
    const std::vector<PlacedMark> start = document.placed();
    for (int i = 0; i < 5; ++i) {
        document.move({1, 3}, QPointF(1, 0));
    }
    // The setup add is step one. Five moves of serials 1 and 3 merge into step two, so the
    // rectangle's left edge goes from 10 to 15.
    EXPECT_EQ(document.history().count(), 2) << "the five moves are one step";
    EXPECT_EQ(document.marks()[0].box.left(), 15);
    // The marks a step leaves as they were are the same records, not copies.
    for (const std::size_t kept : {1u, 3u, 4u}) {
        EXPECT_EQ(document.placed()[kept].mark, start[kept].mark);
    }
    // Moving a different set of marks starts a new step instead of merging.
    document.move({1}, QPointF(0, 1));
    EXPECT_EQ(document.history().count(), 3) << "other marks: a step of its own";
    document.history().undo();
    document.history().undo();
    // Two undos reverse both move steps, the five merged moves among them.
    EXPECT_EQ(document.marks(), startingMarks());
}

TEST(MarkDocument, ThePictureStaysOneObjectThroughCrops) {
    // The scene's items paint from this reference.
    MarkDocument document(patterned(200, 100));
    // The address is kept to show that crop and its undo change this image in place rather than
    // handing out another.
    const QImage* picture = &document.picture();
    document.crop(QRect(20, 10, 50, 40));
    EXPECT_EQ(&document.picture(), picture);
    EXPECT_EQ(document.picture().size(), QSize(50, 40));
    // After cropping at (20, 10), pixel (0, 0) is the source's pixel (20, 10).
    EXPECT_EQ(document.picture().pixel(0, 0), patterned(200, 100).pixel(20, 10));
    document.history().undo();
    EXPECT_EQ(&document.picture(), picture);
    EXPECT_EQ(document.picture(), patterned(200, 100));
}

// Before and after differ in every field, and the mark's colour differs from both, so a field
// equal to `after` shows the kind took it. Each case lists what the kind takes.
TEST(MarkKinds, ARestyleChangesOnlyWhatChangedAndWhatTheKindHas) {
    MarkStyle before;
    MarkStyle after;
    after.colour = QColor(0, 128, 0);
    after.width = 11;
    after.filled = true;
    after.fontFamily = QStringLiteral("Serif");
    after.fontSize = 40;
    after.backdrop = TextBackdrop::Box;
    struct Case {
        MarkKind kind;
        bool colour, width, filled, font;
    };
    const Case cases[] = {
        {MarkKind::Rectangle, true, true, true, false},  {MarkKind::Ellipse, true, true, true, false},
        {MarkKind::Line, true, true, false, false},      {MarkKind::Arrow, true, true, false, false},
        {MarkKind::Pen, true, true, false, false},       {MarkKind::Highlighter, true, true, false, false},
        {MarkKind::Text, true, false, false, true},      {MarkKind::Number, true, false, false, false},
        {MarkKind::SolidBox, true, false, false, false}, {MarkKind::Pixelate, false, false, false, false},
        {MarkKind::Blur, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Mark mark = boxed(c.kind, QRectF(0, 0, 10, 10));
        mark.colour = QColor(1, 2, 3);
        const Mark result = restyled(mark, before, after);
        EXPECT_EQ(result.colour == after.colour, c.colour);
        EXPECT_EQ(result.width == after.width, c.width);
        EXPECT_EQ(result.filled, c.filled);
        EXPECT_EQ(result.fontFamily == after.fontFamily, c.font);
        EXPECT_EQ(result.fontSize == after.fontSize, c.font);
        EXPECT_EQ(result.backdrop == after.backdrop, c.font);
        // A mark's own colour stays when only the width changes.
        MarkStyle wider = before;
        wider.width = 20;
        EXPECT_EQ(restyled(mark, before, wider).colour, QColor(1, 2, 3));
    }
}

// The pointer goes from `from` to `to`, right to left and bottom to top, so each kind must order
// its corners itself. For Pixelate the box is rounded out to whole pixels: x from 10 to ceil(50.5)
// = 51, so width 41, and y from 20 to ceil(40.75) = 41, so height 21.
TEST(MarkKinds, EachKindIsDrawnFromWhereThePointerWentAndKeptOnlyWhenItShows) {
    MarkStyle style;
    style.width = 5;
    const QPointF from(50.5, 40.75);
    const QPointF to(10.25, 20.5);
    struct Case {
        MarkKind kind;
        std::function<void(const Mark&)> check;
    };
    const Case cases[] = {
        {MarkKind::Rectangle, [&](const Mark& m) { EXPECT_EQ(m.box, QRectF(to, from).normalized()); }},
        {MarkKind::Arrow, [&](const Mark& m) { EXPECT_EQ(m.line, QLineF(from, to)) << "pointing at `to`"; }},
        {MarkKind::Pen, [&](const Mark& m) { EXPECT_EQ(m.points, std::vector<QPointF>{from}); }},
        {MarkKind::Pixelate,
         [&](const Mark& m) { EXPECT_EQ(m.box, QRectF(10, 20, 41, 21)) << "whole pixels"; }},
        {MarkKind::Number,
         [&](const Mark& m) {
             EXPECT_EQ(m.box.center(), to);
             EXPECT_EQ(m.box.width(), 36) << "grows with the width";
         }},
        {MarkKind::Text, [&](const Mark& m) { EXPECT_EQ(m.box.topLeft(), to); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const Mark mark = drawnMark(c.kind, style, from, to);
        EXPECT_EQ(mark.kind, c.kind);
        EXPECT_EQ(mark.colour, style.colour);
        c.check(mark);
    }
    struct Kept {
        MarkKind kind;
        QPointF to;
        bool kept;
    };
    const Kept kept[] = {
        {MarkKind::Rectangle, {50, 50}, false},  {MarkKind::Rectangle, {51, 51}, false},
        {MarkKind::Rectangle, {52, 50}, true},   {MarkKind::Line, {50, 51.5}, false},
        {MarkKind::Line, {50, 52}, true},        {MarkKind::Pen, {50, 50}, true},
        {MarkKind::Highlighter, {50, 50}, true}, {MarkKind::SolidBox, {50, 50}, false},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        EXPECT_EQ(keepsDrawnMark(drawnMark(k.kind, style, QPointF(50, 50), k.to)), k.kept);
    }
}

// A box has eight handles: 1 is the top side, 4 the bottom-right corner, 5 the bottom side and 7
// the left side. An arrow has two: 0 at its tail, the line's first point, and 1 at its head.
TEST(MarkKinds, HandlesChangeTheEdgesTheyStandOn) {
    const Mark box = boxed(MarkKind::Rectangle, QRectF(10, 10, 40, 20));
    Mark arrow;
    arrow.kind = MarkKind::Arrow;
    arrow.line = QLineF(100, 100, 20, 20);
    struct Case {
        const char* what;
        Mark mark;
        int handle;
        QPointF to;
        QRectF frame;
        QLineF line;  // for an arrow
    };
    const Case cases[] = {
        {"bottom-right corner", box, 4, {70, 50}, QRectF(10, 10, 60, 40), {}},
        {"top side: only the top", box, 1, {999, 0}, QRectF(10, 0, 40, 30), {}},
        {"left side past the right edge: turned round", box, 7, {60, 0}, QRectF(50, 10, 10, 20), {}},
        {"bottom onto the top: a pixel stays", box, 5, {0, 10}, QRectF(10, 10, 40, 1), {}},
        {"the arrow's tail alone", arrow, 0, {0, 0}, {}, QLineF(0, 0, 20, 20)},
        {"the arrow's head alone", arrow, 1, {30, 40}, {}, QLineF(100, 100, 30, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Mark moved = withHandleMoved(c.mark, c.handle, c.to);
        if (c.mark.kind == MarkKind::Arrow) {
            EXPECT_EQ(moved.line, c.line);
        } else {
            EXPECT_EQ(markFrame(moved), c.frame);
        }
        // A handle is found where it stands, and not a reach further.
        const QPointF handle = markHandles(c.mark)[static_cast<std::size_t>(c.handle)];
        // (3, -3) lies about 4.24 from the handle yet is found within reach 3, while (3.5, 0) is
        // not, so the reach is checked along each axis rather than as a distance.
        EXPECT_EQ(handleNear(c.mark, handle + QPointF(3, -3), 3), c.handle);
        EXPECT_EQ(handleNear(c.mark, handle + QPointF(3.5, 0), 3), std::nullopt);
    }
    // Eight handles for a box, corners and sides, and two for an arrow, its ends.
    EXPECT_EQ(markHandles(box).size(), 8u);
    EXPECT_EQ(markHandles(arrow).size(), 2u);
}

}  // namespace
}  // namespace pixvane
