/*
 * Checks how PictureViewer lays out its viewport and two scroll bars inside a parent, how scroll
 * ranges and the board's position follow from the board and viewport sizes, how the wheel scrolls,
 * and when the board counts as holding a picture. Each test builds a Viewer, whose 216 x 116 area
 * leaves a 200 x 100 viewport with 16-pixel bars along its right and bottom. Pictures go in
 * through showPicture and then placeBoard. Results are read from the board's position and the
 * bars' values, which agree: a bar at v leaves the board at -v.
 */
#include "widgets/picture_viewer.h"

#include "widgets/drawing_board.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// A viewer whose viewport is 200 x 100 at (5, 10) of its parent.
struct Viewer {
    // Default options are top-left placement with no wheel step, as the other tests' use of
    // placed() implies.
    explicit Viewer(PictureViewer::Options options = {}) {
        parent.resize(300, 200);
        viewer = new PictureViewer(std::move(options), &parent);
        // The area includes the bars: 216 - 16 = 200 wide and 116 - 16 = 100 tall for the
        // viewport.
        viewer->setArea(QRect(5, 10, 216, 116));
    }
    // Shows a picture of `size` and places it.
    void show(QSize size) {
        // One solid colour is enough here, since only sizes and positions are checked, never the
        // picture's pixels.
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        viewer->showPicture(picture);
        // placeBoard is called after showPicture, because ShowingAndClearingPutTheBoardAtTheCorner
        // shows that showPicture alone leaves the board at the corner even when centred.
        viewer->placeBoard();
    }
    QScrollBar& horizontal() const { return viewer->horizontalBar(); }
    QScrollBar& vertical() const { return viewer->verticalBar(); }
    QPoint boardAt() const { return viewer->board().pos(); }

    QWidget parent;
    PictureViewer* viewer = nullptr;
};

// A scrollStep of 0 leaves the wheel to the parent, as the end of TheWheelScrollsFortyPixelsANotch
// checks.
PictureViewer::Options placed(PictureViewer::Placement placement, int scrollStep = 0) {
    PictureViewer::Options options;
    options.placement = placement;
    options.scrollStep = scrollStep;
    return options;
}

TEST(PictureViewer, TheBarsStandAlongTheViewportInTheParent) {
    Viewer v;
    EXPECT_EQ(v.viewer->objectName(), QStringLiteral("图片框1"));
    EXPECT_EQ(v.viewer->board().objectName(), QStringLiteral("画板1"));
    // The bars are siblings of the viewer in the parent, not its children, so the viewer keeps
    // only the viewport.
    EXPECT_EQ(v.viewer->geometry(), QRect(5, 10, 200, 100));
    EXPECT_EQ(v.parent.findChild<QScrollBar*>(QStringLiteral("横向滚动条1"), Qt::FindDirectChildrenOnly)
                  ->geometry(),
              QRect(5, 110, 200, 16));
    EXPECT_EQ(v.parent.findChild<QScrollBar*>(QStringLiteral("纵向滚动条1"), Qt::FindDirectChildrenOnly)
                  ->geometry(),
              QRect(205, 10, 16, 100));

    // An area smaller than the bars leaves a viewport of nothing.
    v.viewer->setArea(QRect(0, 0, 10, 20));
    // Width 10 - 16 is negative and comes out as 0, while height 20 - 16 gives 4.
    EXPECT_EQ(v.viewer->size(), QSize(0, 4));
    EXPECT_EQ(v.horizontal().geometry(), QRect(0, 4, 0, 16));
    // The vertical bar still sits at the area's right edge minus 16, here x = -6, even though the
    // viewport has no width.
    EXPECT_EQ(v.vertical().geometry(), QRect(-6, 0, 16, 4));

    v.parent.show();
    v.viewer->hide();
    // Hiding the viewer hides its sibling bars too, and showing it brings them back.
    EXPECT_FALSE(v.horizontal().isVisible() || v.vertical().isVisible());
    v.viewer->show();
    EXPECT_TRUE(v.horizontal().isVisible() && v.vertical().isVisible());
}

// The maximum is board - viewport + 3; where that is negative the top-left
// viewer's bars show 0, the centred one's that maximum alone.
TEST(PictureViewer, ScrollRangesAtTheBoundary) {
    struct Case {
        PictureViewer::Placement placement;
        int boardWidth;
        int maximum;
        int barMinimum;
        int barMaximum;
    };
    // Worked through the rule: a 196 board gives 196 - 200 + 3 = -1, and a 150 centred board gives
    // -47.
    const Case cases[] = {
        {PictureViewer::Placement::TopLeft, 196, -1, 0, 0},
        {PictureViewer::Placement::TopLeft, 197, 0, 0, 0},
        {PictureViewer::Placement::TopLeft, 198, 1, 0, 1},
        {PictureViewer::Placement::TopLeft, 1000, 803, 0, 803},
        {PictureViewer::Placement::Centred, 196, -1, -1, -1},
        {PictureViewer::Placement::Centred, 197, 0, 0, 0},
        {PictureViewer::Placement::Centred, 198, 1, 0, 1},
        {PictureViewer::Placement::Centred, 150, -47, -47, -47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boardWidth);
        SCOPED_TRACE(c.placement == PictureViewer::Placement::TopLeft ? "top-left" : "centred");
        Viewer v(placed(c.placement));
        // The same rule down the vertical side, 100 pixels shorter.
        v.show(QSize(c.boardWidth, c.boardWidth - 100));
        EXPECT_EQ(v.viewer->horizontalMaximum(), c.maximum);
        EXPECT_EQ(v.viewer->verticalMaximum(), c.maximum);
        for (const QScrollBar* bar : {&v.horizontal(), &v.vertical()}) {
            EXPECT_EQ(bar->minimum(), c.barMinimum);
            EXPECT_EQ(bar->maximum(), c.barMaximum);
        }
    }
}

TEST(PictureViewer, TheBoardIsPlacedAtTheCornerOrInTheMiddle) {
    struct Case {
        PictureViewer::Placement placement;
        QSize board;
        QPoint at;
    };
    // The centred offset is (viewport - board) / 2, so for a 500 x 300 board it is (200 - 500) / 2
    // = -150 and (100 - 300) / 2 = -100.
    const Case cases[] = {
        {PictureViewer::Placement::TopLeft, {500, 300}, {0, 0}},
        {PictureViewer::Placement::TopLeft, {50, 30}, {0, 0}},
        {PictureViewer::Placement::Centred, {500, 300}, {-150, -100}},
        // Odd differences halve toward zero, on either side of it.
        {PictureViewer::Placement::Centred, {503, 301}, {-151, -100}},
        {PictureViewer::Placement::Centred, {51, 31}, {74, 34}},
        {PictureViewer::Placement::Centred, {201, 99}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.board.width() << " x " << c.board.height());
        Viewer v(placed(c.placement));
        v.show(c.board);
        EXPECT_EQ(v.boardAt(), c.at);
        // The bar only scrolls when the board is wider than the viewport, so narrower boards are
        // not checked against it.
        if (c.board.width() > 200) {
            EXPECT_EQ(v.horizontal().value(), -c.at.x()) << "the bar says where the board is";
        }
    }

    // Placing again brings a scrolled view back.
    Viewer v(placed(PictureViewer::Placement::TopLeft));
    v.show({500, 300});
    v.horizontal().setValue(120);
    v.vertical().setValue(30);
    ASSERT_EQ(v.boardAt(), QPoint(-120, -30));
    // placeBoard resets both bar values as well as the board's position.
    v.viewer->placeBoard();
    EXPECT_EQ(v.boardAt(), QPoint(0, 0));
    EXPECT_EQ(v.horizontal().value(), 0);
    EXPECT_EQ(v.vertical().value(), 0);
}

// A board within 3 pixels of the viewport's size still has a scroll range,
// but only a board larger than the viewport moves.
TEST(PictureViewer, OnlyABoardLargerThanTheViewportScrolls) {
    Viewer v;
    v.show({199, 101});
    // 199 - 200 + 3 = 2, so the bar has a range even though the board fits.
    ASSERT_EQ(v.horizontal().maximum(), 2);
    v.horizontal().setValue(2);
    v.vertical().setValue(4);
    // The horizontal value of 2 does not move a board that fits, but the 101-high board is taller
    // than the viewport and does move.
    EXPECT_EQ(v.boardAt(), QPoint(0, -4));
}

TEST(PictureViewer, TheWheelScrollsFortyPixelsANotch) {
    struct Turn {
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        bool overBoard;
        QPoint position;  // of the bars afterwards
        const char* what;
    };
    // Each notch of 120 is 40 pixels, and a partial angle scales with it, so -60 moves 20. A 600 x
    // 500 board gives each bar a maximum of 403.
    const Turn turns[] = {
        {{0, -120}, Qt::NoModifier, true, {0, 40}, "a notch down"},
        {{0, -240}, Qt::NoModifier, false, {0, 120}, "two, where the board leaves the viewport bare"},
        {{0, 120}, Qt::NoModifier, true, {0, 80}, "a notch up"},
        {{0, -60}, Qt::NoModifier, true, {0, 100}, "half a notch from a touchpad"},
        {{0, -120}, Qt::ShiftModifier, true, {40, 100}, "Shift turns it sideways"},
        {{-240, 0}, Qt::NoModifier, true, {120, 100}, "a sideways wheel"},
        {{0, 2400}, Qt::NoModifier, true, {120, 0}, "stops at the start"},
    };
    Viewer v(placed(PictureViewer::Placement::TopLeft, 40));
    v.show({600, 500});
    EXPECT_EQ(v.horizontal().singleStep(), 40);
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.what);
        const QPoint at(1, 1);
        QWheelEvent wheel(at, at, QPoint(), t.angle, Qt::NoButton, t.modifiers, Qt::NoScrollPhase, false);
        // Wheel events over the board and over the bare viewport both scroll the viewer.
        QApplication::sendEvent(t.overBoard ? static_cast<QWidget*>(&v.viewer->board()) : v.viewer, &wheel);
        EXPECT_EQ(QPoint(v.horizontal().value(), v.vertical().value()), t.position);
        EXPECT_EQ(v.boardAt(), -t.position);
    }

    // Without a step the wheel is the parent's.
    Viewer still(placed(PictureViewer::Placement::TopLeft));
    still.show({600, 500});
    QWheelEvent wheel({1, 1}, {1, 1}, QPoint(), {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(still.viewer, &wheel);
    // An unaccepted event is what lets it propagate to the parent widget.
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(still.vertical().value(), 0);
    EXPECT_EQ(still.vertical().singleStep(), QScrollBar().singleStep());
}

TEST(PictureViewer, APictureIsAnythingButTheEmptyBoard) {
    struct Case {
        QSize size;
        bool holds;
        bool exceeds;
    };
    // A size holds a picture when either side is larger than 2, and exceeds the empty board only
    // when both sides are.
    const Case cases[] = {
        {{2, 2}, false, false}, {{1, 1}, false, false},  {{3, 2}, true, false},
        {{2, 3}, true, false},  {{1, 300}, true, false}, {{3, 3}, true, true},
    };
    Viewer v;
    // A new viewer's board starts at the empty size, which counts as holding no picture.
    EXPECT_EQ(v.viewer->board().pixelSize(), kEmptyBoardSize);
    EXPECT_FALSE(v.viewer->holdsPicture());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        v.viewer->board().setPixelSize(c.size);
        EXPECT_EQ(v.viewer->holdsPicture(), c.holds);
        EXPECT_EQ(holdsPicture(v.viewer->board()), c.holds);
        EXPECT_EQ(exceedsEmptyBoard(v.viewer->board()), c.exceeds);
    }
}

TEST(PictureViewer, ShowingAndClearingPutTheBoardAtTheCorner) {
    Viewer v(placed(PictureViewer::Placement::Centred));
    v.show({50, 40});
    ASSERT_NE(v.boardAt(), QPoint(0, 0));
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    // Showing a new picture puts the board back at the corner even though this viewer is centred.
    v.viewer->showPicture(picture);
    EXPECT_EQ(v.boardAt(), QPoint(0, 0));
    EXPECT_EQ(v.viewer->board().content(), picture);

    v.show({500, 300});
    v.horizontal().setValue(40);
    const int maximum = v.horizontal().maximum();
    // clear shrinks the board to the empty size at the corner and fills it with the background,
    // but leaves the bars alone.
    v.viewer->clear();
    EXPECT_EQ(v.viewer->board().geometry(), QRect(QPoint(0, 0), kEmptyBoardSize));
    EXPECT_FALSE(v.viewer->holdsPicture());
    EXPECT_EQ(v.viewer->board().content().pixel(1, 1), qRgb(255, 255, 255)) << "cleared to the background";
    EXPECT_EQ(v.horizontal().maximum(), maximum) << "ranges stay as they were";
    EXPECT_EQ(v.horizontal().value(), 40);
}

TEST(PictureViewer, TheBackgroundIsPaintedOrThePalettes) {
    PictureViewer::Options painted;
    // A background callback paints the uncovered viewport in place of the palette's Window colour.
    painted.background = [](QPainter& painter, const QRect& area) { painter.fillRect(area, Qt::magenta); };
    Viewer withPainter(std::move(painted));
    Viewer plain;
    QPalette yellow = plain.viewer->palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    plain.viewer->setPalette(yellow);
    for (Viewer* v : {&withPainter, &plain}) {
        v->parent.show();
    }
    const QPoint uncovered(150, 80);  // well away from the 2 x 2 board
    EXPECT_EQ(withPainter.viewer->grab().toImage().pixelColor(uncovered), QColor(Qt::magenta));
    EXPECT_EQ(plain.viewer->grab().toImage().pixelColor(uncovered), QColor(Qt::yellow));
}

}  // namespace
}  // namespace pixvane
