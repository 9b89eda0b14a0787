// The pinned picture on a real X server with a window manager, the pointer
// driven through XTEST: where the window manager moves windows for their
// programs, a drag still moves it, and a double-click still closes it; the
// wheel and a double-click reach it while the modal editor is open; it shows
// exactly where it is told; a question the editor asks is stacked above it.
#include "editor/editor_window.h"
#include "editor/patterned_picture.h"
#include "editor/pin_window.h"
#include "editor/shown_pin.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "support/modal_window.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using testing_x11::xdotool;

// Where X shows the window's top left corner.
QPoint shownAt(const QWidget& window) {
    // clientRect takes the window id as decimal text, the form QString::number(winId()) gives.
    return testing_x11::clientRect(QString::number(window.winId())).topLeft();
}

// Moved, and the program given time to hear of it.
void pointerTo(QPoint at) {
    testing_x11::pointerTo(at);
    // Gives the event loop time to take in the motion before the next step.
    QTest::qWait(100);
}

// Two clicks of button 1, 80 ms apart, at wherever the pointer is.
void doubleClick() {
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

// The client windows as the window manager stacks them, bottom first.
QStringList stacking() {
    // xprop prints the property's name, then "#" and the ids separated by commas. When the
    // property is absent there is no "#", so the section is empty and no ids come back.
    const QString list = testing_x11::run(
        QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QStringList ids;
    for (const QString& id : list.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The ids are read as hexadecimal and written in decimal, to compare with
        // QString::number(winId()).
        ids << QString::number(id.trimmed().toULong(nullptr, 16));
    }
    return ids;
}

// True while the window manager records the window as kept above the others.
bool markedAbove(const QWidget& window) {
    return testing_x11::run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                                      QStringLiteral("_NET_WM_STATE")})
        .contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
}

TEST(PinWindowOnX11, ADragMovesItAndADoubleClickClosesIt) {
    QTemporaryDir dir;
    const ProgramPlaces places = placesBeside(dir.path());
    ScriptedDialogs dialogs;
    ToolkitClipboard clipboard;
    // A QPointer, because the double-click deletes the pin and the test must see it gone.
    QPointer<PinWindow> pinned = new PinWindow(patterned(200, 100), dialogs, clipboard, places);
    pinned->move(300, 200);
    pinned->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned));
    // Lets the window manager finish placing it, so that before is where it stays.
    QTest::qWait(200);
    const QPoint before = shownAt(*pinned);

    // The middle of the 200 by 100 picture.
    const QPoint grab = before + QPoint(100, 50);
    pointerTo(grab);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    QTest::qWait(100);
    // The drag goes in steps so that the program sees motion. The first 20 pixels may pass before
    // the window manager takes the drag over.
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
    // The pointer travels 220 across and 120 down. If the window manager took over at the first
    // step, 20 across, the window moves 200 across; followed from the press, it moves 220.
    EXPECT_GE(moved.x(), 200);
    EXPECT_LE(moved.x(), 220);

    // Aims again at the middle of the window where it now is.
    pointerTo(shownAt(*pinned) + QPoint(100, 50));
    doubleClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pinned.isNull(); }));
    // Nothing to delete when the double-click closed it.
    delete pinned.data();
}

TEST(PinWindowOnX11, TheWheelAndADoubleClickReachItWhileTheModalEditorIsOpen) {
    QTemporaryDir dir;
    const ProgramPlaces places = placesBeside(dir.path());
    ScriptedDialogs dialogs;
    ToolkitClipboard clipboard;
    EditorWindow editor(patterned(300, 200), dialogs, clipboard, places);
    QPointer<PinWindow> pinned;
    QTimer::singleShot(0, &editor, [&] {
        editor.pin();
        pinned = shownPin();
        ASSERT_NE(pinned, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned));
        QTest::qWait(200);
        // Its own window for the desktop too: no dialog of the editor's.
        EXPECT_FALSE(testing_x11::run(QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), QString::number(pinned->winId()),
                                       QStringLiteral("WM_TRANSIENT_FOR")})
                         .contains(QStringLiteral("window id")));
        pointerTo(shownAt(*pinned) + QPoint(40, 30));
        // X button 4 is the wheel turned up. The pin should zoom in, so zoom() rises above 1.
        xdotool({QStringLiteral("click"), QStringLiteral("4")});
        EXPECT_TRUE(testing_x11::waitUntil([&] { return pinned->zoom() > 1; }, 3000)) << "the wheel";
        QTest::qWait(200);
        // Zooming may move or resize the window, so its corner is read again.
        pointerTo(shownAt(*pinned) + QPoint(40, 30));
        doubleClick();
        EXPECT_TRUE(testing_x11::waitUntil([&] { return pinned.isNull(); }, 3000)) << "a double-click";
        // The double-click closes only the pin; the modal editor stays open.
        EXPECT_TRUE(editor.isVisible());
        editor.done(QDialog::Rejected);
    });
    editor.exec();
    delete pinned.data();
}

TEST(PinWindowOnX11, ShowsExactlyWhereToldOverTheRegionsPlace) {
    QTemporaryDir dir;
    const ProgramPlaces places = placesBeside(dir.path());
    ScriptedDialogs dialogs;
    ToolkitClipboard clipboard;
    QPointer<PinWindow> pinned = new PinWindow(patterned(200, 100), dialogs, clipboard, places);
    // Checks the client area's corner, not the frame's, at exactly the point given.
    pinned->showAt(QPoint(310, 215));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned));
    EXPECT_TRUE(testing_x11::waitUntil([&] { return shownAt(*pinned) == QPoint(310, 215); }, 2000))
        << shownAt(*pinned).x() << "," << shownAt(*pinned).y();
    delete pinned.data();

    EditorWindow editor(patterned(200, 100), dialogs, clipboard, places);
    // With a place on the screen told, pin() puts the pin at that region's corner, (640, 480).
    editor.setPictureOnScreen(QRect(640, 480, 200, 100));
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.pin();
    pinned = shownPin();
    ASSERT_NE(pinned, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned));
    EXPECT_TRUE(testing_x11::waitUntil([&] { return shownAt(*pinned) == QPoint(640, 480); }, 2000))
        << shownAt(*pinned).x() << "," << shownAt(*pinned).y();
    delete pinned.data();
}

TEST(PinWindowOnX11, TheEditorsQuestionIsStackedAboveThePin) {
    QTemporaryDir dir;
    const ProgramPlaces places = placesBeside(dir.path());
    // The real question box, so there is an X window to stack.
    QtDialogs dialogs;
    ToolkitClipboard clipboard;
    EditorWindow editor(patterned(600, 400), dialogs, clipboard, places);
    QPointer<PinWindow> pinned;
    QTimer::singleShot(0, &editor, [&] {
        editor.pin();
        pinned = shownPin();
        ASSERT_NE(pinned, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned));
        QTest::qWait(200);
        EXPECT_TRUE(markedAbove(*pinned));
        Mark box;
        box.box = QRectF(10, 10, 50, 40);
        // A mark not yet used, so that closing the editor asks first.
        editor.scene().addMark(box);
        bool asked = false;
        whenModalOpens<QMessageBox>(&editor, [&](QMessageBox& question) {
            asked = true;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
            const QString box = QString::number(question.winId());
            const QString pin = QString::number(pinned->winId());
            EXPECT_TRUE(testing_x11::waitUntil(
                [&] {
                    const QStringList order = stacking();
                    // The list runs bottom first, so a higher index is higher in the stack.
                    return order.contains(box) && order.indexOf(box) > order.indexOf(pin);
                },
                3000))
                << stacking().join(QLatin1Char(' ')).toStdString() << " box " << box.toStdString() << " pin "
                << pin.toStdString();
            // While the question is up, the pin drops its kept-above state.
            EXPECT_FALSE(markedAbove(*pinned));
        });
        editor.reject();  // Esc: the question, closed unanswered
        EXPECT_TRUE(asked);
        EXPECT_TRUE(testing_x11::waitUntil([&] { return markedAbove(*pinned); }, 3000)) << "on top again";
        // Marks the history clean before the editor is closed.
        editor.scene().history().setClean();
        editor.done(QDialog::Rejected);
    });
    editor.exec();
    delete pinned.data();
}

}  // namespace
}  // namespace pixvane
