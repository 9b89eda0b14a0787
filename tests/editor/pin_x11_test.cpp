// The pinned picture on a real X server with a window manager, the pointer
// driven through XTEST: where the window manager moves windows for their
// programs, a drag still moves it, and a double-click still closes it.
#include "editor/patterned_picture.h"
#include "editor/pin_window.h"
#include "platform/clipboard.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using testing_x11::xdotool;

// Where X shows the window's top left corner.
QPoint shownAt(const QWidget& window) {
    const QString info = testing_x11::run(QStringLiteral("xwininfo"),
                                          {QStringLiteral("-id"), QString::number(window.winId())});
    QPoint at(-1, -1);
    for (const QString& line : info.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QStringLiteral("Absolute upper-left X"))) {
            at.setX(line.section(QLatin1Char(':'), 1).trimmed().toInt());
        } else if (line.trimmed().startsWith(QStringLiteral("Absolute upper-left Y"))) {
            at.setY(line.section(QLatin1Char(':'), 1).trimmed().toInt());
        }
    }
    return at;
}

void pointerTo(QPoint at) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(100);
}

TEST(PinWindowOnX11, ADragMovesItAndADoubleClickClosesIt) {
    QTemporaryDir dir;
    const ProgramPlaces places = placesBeside(dir.path());
    ScriptedDialogs dialogs;
    ToolkitClipboard clipboard;
    QPointer<PinWindow> pinned = new PinWindow(patterned(200, 100), dialogs, clipboard, places);
    pinned->move(300, 200);
    pinned->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned));
    QTest::qWait(200);
    const QPoint before = shownAt(*pinned);

    const QPoint grab = before + QPoint(100, 50);
    pointerTo(grab);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    QTest::qWait(100);
    pointerTo(grab + QPoint(20, 0));
    pointerTo(grab + QPoint(120, 60));
    pointerTo(grab + QPoint(220, 120));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    // By the pointer's way from the press, or from where the window manager
    // took the drag over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAt(*pinned) != before; }));
    QTest::qWait(200);
    const QPoint moved = shownAt(*pinned) - before;
    EXPECT_EQ(moved.y(), 120);
    EXPECT_GE(moved.x(), 200);
    EXPECT_LE(moved.x(), 220);

    pointerTo(shownAt(*pinned) + QPoint(100, 50));
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return pinned.isNull(); }));
    delete pinned.data();
}

}  // namespace
}  // namespace pixvane
