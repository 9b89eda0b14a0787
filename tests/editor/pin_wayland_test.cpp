// The pinned picture on the headless sway, made from the modal editor: sway
// floats it (programs cannot place their windows on Wayland, nor keep them
// on top: the desktop does both), and the compositor's pointer reaches it
// while the editor is still open, so a double-click closes it.
#include "editor/editor_window.h"
#include "editor/patterned_picture.h"
#include "editor/pin_window.h"
#include "editor/shown_pin.h"
#include "platform/clipboard.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "wayland/wayland_desktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace pixvane {
namespace {

// One window as sway's get_tree reports it: whether sway made it a floating container, and where
// it lies.
struct Placed {
    bool floating = false;
    QRect rect;  // logical, on the layout
};

// Searches sway's tree depth first for a node whose "name" equals the title exactly. At each level
// the tiled "nodes" are searched before "floating_nodes", and the first match wins. Gives nullopt
// when no node matches.
std::optional<Placed> findIn(const QJsonObject& node, const QString& title) {
    if (node.value(QStringLiteral("name")).toString() == title) {
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        // Floating only when the node's type is "floating_con". A rect key that is missing reads
        // as 0 through toInt.
        return Placed{
            node.value(QStringLiteral("type")).toString() == QStringLiteral("floating_con"),
            QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                  rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt())};
    }
    // Both lists are walked because a floating window hangs under its workspace's
    // "floating_nodes", not under "nodes".
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            if (std::optional<Placed> found = findIn(child.toObject(), title)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// Polls the tree up to 50 times, 100 ms apart, because a window just exposed may not be in sway's
// tree yet. A swaymsg that fails or outlasts 5 s counts as not found, and the polling goes on.
std::optional<Placed> placedWindow(const QString& title) {
    for (int i = 0; i < 50; ++i) {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
        if (swaymsg.waitForFinished(5000) && swaymsg.exitCode() == 0) {
            if (std::optional<Placed> found =
                    findIn(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object(), title)) {
                return found;
            }
        }
        QTest::qWait(100);
    }
    return std::nullopt;
}

TEST(PinOnWayland, MadeFromTheModalEditorItFloatsAndTakesThePointer) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    VirtualPointer pointer(QSize(1920, 720));
    ASSERT_TRUE(pointer.ready());
    QTemporaryDir dir;
    const ProgramPlaces places = placesBeside(dir.path());
    ScriptedDialogs dialogs;
    ToolkitClipboard clipboard;
    EditorWindow editor(patterned(300, 200), dialogs, clipboard, places);
    QPointer<PinWindow> pinned;
    // exec at the end blocks until the editor closes, so the checks run from a zero timer inside
    // its modal loop.
    QTimer::singleShot(0, &editor, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.pin();
        pinned = shownPin();
        ASSERT_NE(pinned, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned));
        const std::optional<Placed> placed = placedWindow(QStringLiteral("钉在桌面"));
        ASSERT_TRUE(placed.has_value());
        EXPECT_TRUE(placed->floating);
        // One logical unit for each picture pixel: the picture is 300 by 200.
        EXPECT_EQ(placed->rect.size(), QSize(300, 200));
        // Until sway has settled it where it says.
        QTest::qWait(500);
        // QRect::center rounds down: a rect at (810, 260) sized 300 by 200 gives (959, 359).
        pointer.moveTo(placed->rect.center());
        QTest::qWait(100);
        // Two press and release pairs sent with no wait between them make the double-click.
        for (int i = 0; i < 2; ++i) {
            pointer.press();
            pointer.release();
        }
        // The QPointer turns null once the pin is deleted, which is how its closing is seen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pinned.isNull(); }, 3000)) << "a double-click";
        EXPECT_TRUE(editor.isVisible());
        editor.done(QDialog::Rejected);
    });
    editor.exec();
    // A null QPointer gives nullptr here, so this deletes only a pin the double-click left open.
    delete pinned.data();
}

}  // namespace
}  // namespace pixvane
