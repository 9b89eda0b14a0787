// The editor on the real X server, as a user meets it with the advanced
// page's box ticked: F12, a dragged region, an arrow and a numbered marker
// drawn with the mouse, Ctrl+C; another program reads the clipboard.
#include "capture/region_overlay.h"
#include "editor/editor_window.h"
#include "editor/mark_item.h"
#include "support/x11_helpers.h"
#include "widgets/drawing_board.h"
#include "x11_main_window.h"

#include <QApplication>
#include <QGraphicsView>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using namespace testing_x11;

// Presses at `from`, passes the midpoint before reaching `to` and releases there, so the receiver
// sees motion between press and release rather than a jump.
void dragOnScreen(QPoint from, QPoint to) {
    pointerTo(from);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pointerTo((from + to) / 2);
    pointerTo(to);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

TEST(EditorOnX11, AMarkedRegionGoesToTheClipboardAndTheRestIsTheScreen) {
    X11MainWindow app;
    ASSERT_TRUE(app.showMarkingRegions());
    ASSERT_TRUE(app.startRegion());
    // The overlay's frozen picture, taken before the drag, is what the editor's picture is
    // compared against at the end.
    const QImage frozen = app.window.capture().overlay()->board().content().copy();

    // The editor opens inside the mouse-up's handling and holds the event
    // loop until it closes: it is driven from a timer, one stage a tick.
    int stage = 0;
    // Guards against re-entry: the qWait calls below spin the event loop, which can fire this
    // timer again in the middle of a stage.
    bool busy = false;
    QImage given;
    QImage pasted;
    QImage flattened;
    std::vector<Mark> marks;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* editor = qobject_cast<EditorWindow*>(QApplication::activeModalWidget());
        // Runs every 50 ms; a tick with no visible editor, or with a stage already under way, does
        // nothing.
        if (busy || editor == nullptr || !editor->isVisible()) {
            return;
        }
        busy = true;
        QGraphicsView& view = editor->view();
        // Maps a point of the picture through the view's scene mapping and its viewport to global
        // screen coordinates for xdotool.
        const auto onScreen = [&](QPointF picturePoint) {
            return view.viewport()->mapToGlobal(view.mapFromScene(picturePoint));
        };
        switch (stage) {
            case 0:
                given = editor->scene().picture().copy();
                editor->activateWindow();
                QTest::qWait(200);
                // The key 'a' comes before the drag; the checks at the end expect this first mark
                // to be an arrow.
                xdotool({QStringLiteral("key"), QStringLiteral("a")});
                dragOnScreen(onScreen(QPointF(20, 20)), onScreen(QPointF(120, 90)));
                stage = 1;
                break;
            case 1:
                // Each later stage waits, tick by tick, until the scene holds the mark the
                // previous stage drew.
                if (editor->scene().marks().size() == 1) {
                    xdotool({QStringLiteral("key"), QStringLiteral("n")});
                    pointerTo(onScreen(QPointF(150, 40)));
                    xdotool({QStringLiteral("click"), QStringLiteral("1")});
                    stage = 2;
                }
                break;
            case 2:
                if (editor->scene().marks().size() == 2) {
                    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
                    // Gives the copy time to reach the X clipboard before it is read from outside
                    // the program.
                    QTest::qWait(300);
                    pasted = clipboardOfX();
                    marks = editor->scene().marks();
                    flattened = editor->scene().flattened();
                    editor->finish();
                    stage = 3;
                }
                break;
            default:
                break;
        }
        busy = false;
    });
    driver.start(50);
    // This drag makes the region, and its mouse-up opens the editor that the driver then works on.
    dragOnScreen(QPoint(100, 120), QPoint(500, 420));
    ASSERT_TRUE(waitUntil([&] { return stage == 3; }, 30000)) << "stopped at stage " << stage;

    // The drag from (100,120) to (500,420) spans 400x300; the expected picture is that inset by 2
    // pixels on each side, at 102,122 with size 396x296.
    const QRect region(102, 122, 396, 296);
    EXPECT_EQ(given, frozen.copy(region).convertToFormat(QImage::Format_RGB32));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].kind, MarkKind::Arrow);
    EXPECT_EQ(marks[1].kind, MarkKind::Number);
    ASSERT_FALSE(pasted.isNull()) << "nothing on the clipboard";
    EXPECT_EQ(pasted.convertToFormat(QImage::Format_RGB32), flattened);
    EXPECT_NE(flattened, given) << "the marks are in it";
    // Counts pixels that changed but lie outside both marks' bounds.
    int differ = 0;
    for (int y = 0; y < given.height(); ++y) {
        for (int x = 0; x < given.width(); ++x) {
            const bool marked = markBounds(marks[0]).contains(x, y) || markBounds(marks[1]).contains(x, y);
            differ += !marked && flattened.pixel(x, y) != given.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differ, 0) << "pixels outside the marks changed";
    // "完成": the marked region is the main window's picture.
    EXPECT_EQ(app.window.board().content().convertToFormat(QImage::Format_RGB32), flattened);
}

}  // namespace
}  // namespace pixvane
