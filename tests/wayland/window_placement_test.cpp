// Where a tiling desktop (the headless sway of scripts/with-headless-sway)
// puts the editor, the player and the pinned picture, as sway itself tells
// it: floating or tiled, and where. The pinned picture is dragged with a
// pointer of the test's own.
#include "editor/editor_window.h"
#include "editor/patterned_picture.h"
#include "editor/pin_window.h"
#include "platform/clipboard.h"
#include "player/player_board.h"
#include "player/player_window.h"
#include "player/recorded_messages.h"
#include "recording/format/recording_test_support.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "wayland/wayland_desktop.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace pixvane {
namespace {

// A window as sway has placed it, in logical pixels of the layout: `rect`
// with the title bar sway gives a floating window, `content` the window's
// own size.
struct Placed {
    bool floating = false;
    QRect rect;
    QSize content;
    QString output;
    QRect outputRect;
};

void PrintTo(const Placed& p, std::ostream* os) {
    *os << (p.floating ? "floating " : "tiled ") << p.rect.x() << "," << p.rect.y() << " " << p.rect.width()
        << "x" << p.rect.height() << " (content " << p.content.width() << "x" << p.content.height() << ") on "
        << p.output.toStdString();
}

std::optional<Placed> findIn(const QJsonObject& node, const QString& title, const QJsonObject& output) {
    const QJsonObject here =
        node.value(QStringLiteral("type")).toString() == QStringLiteral("output") ? node : output;
    if (node.value(QStringLiteral("name")).toString() == title && node.contains(QStringLiteral("app_id"))) {
        const auto rectOf = [](const QJsonObject& of) {
            const QJsonObject r = of.value(QStringLiteral("rect")).toObject();
            return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                         r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
        };
        return Placed{
            node.value(QStringLiteral("type")).toString() == QStringLiteral("floating_con"), rectOf(node),
            rectOf(QJsonObject{{QStringLiteral("rect"), node.value(QStringLiteral("window_rect"))}}).size(),
            here.value(QStringLiteral("name")).toString(), rectOf(here)};
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            if (std::optional<Placed> found = findIn(child.toObject(), title, here)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<Placed> placedWindow(const QString& title) {
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!swaymsg.waitForFinished(5000) || swaymsg.exitCode() != 0) {
        return std::nullopt;
    }
    return findIn(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object(), title, {});
}

// The window once sway has it and `settled` holds, or as it last was.
std::optional<Placed> waitForWindow(
    const QString& title,
    const std::function<bool(const Placed&)>& settled = [](const Placed&) { return true; }) {
    std::optional<Placed> placed;
    for (int i = 0; i < 50; ++i) {
        placed = placedWindow(title);
        if (placed && settled(*placed)) {
            break;
        }
        QTest::qWait(100);
    }
    return placed;
}

bool swaymsg(const QStringList& command) {
    return QProcess::execute(QStringLiteral("swaymsg"), command) == 0;
}

// Centred on its output, as far as sway's title bar above a floating window
// lets it be, and not reaching past it but for sway's borders.
void expectCentred(const Placed& placed) {
    SCOPED_TRACE(::testing::PrintToString(placed));
    const QPoint off = placed.rect.center() - placed.outputRect.center();
    EXPECT_LE(std::abs(off.x()), 2);
    EXPECT_LE(std::abs(off.y()), 16);
    EXPECT_LE(placed.content.width(), placed.outputRect.width());
    EXPECT_LE(placed.content.height(), placed.outputRect.height());
}

class PlacementOnWayland : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
        ASSERT_TRUE(
            swaymsg({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-1")}));
        // Something tiled already: a lone new window would fill the output
        // whether tiled or not.
        m_tiled.setWindowTitle(QStringLiteral("已平铺"));
        m_tiled.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tiled));
        ASSERT_TRUE(waitForWindow(m_tiled.windowTitle()).has_value());
    }

    QTemporaryDir m_dir;
    ProgramPlaces m_places = placesBeside(m_dir.path());
    ScriptedDialogs m_dialogs;
    ToolkitClipboard m_clipboard;
    QWidget m_tiled;
};

TEST_F(PlacementOnWayland, TheEditorWithoutAWindowToBelongToFloatsCentredEachTimeItIsShown) {
    EditorWindow editor(patterned(800, 500), m_dialogs, m_clipboard, m_places);
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing == 0 ? "first showing" : "shown again");
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        const std::optional<Placed> placed = waitForWindow(QStringLiteral("图片标注"));
        ASSERT_TRUE(placed.has_value());
        EXPECT_TRUE(placed->floating);
        EXPECT_EQ(placed->output, QStringLiteral("HEADLESS-1"));
        // The whole picture, one picture pixel on one screen pixel.
        EXPECT_GE(placed->content.width(), 800);
        EXPECT_GE(placed->content.height(), 500);
        expectCentred(*placed);
        // Floating, it can still be made larger and smaller.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.minimumSize() != editor.maximumSize(); }));
        editor.hide();
        QTest::qWait(200);
    }
}

// After a region dragged on the scale-2 monitor: the editor opens there, as
// large as that monitor allows, where a size for the other one would reach
// far past it.
TEST_F(PlacementOnWayland, TheEditorOpensWithinTheMonitorThePointerWasOn) {
    VirtualPointer pointer(QSize(1920, 720));
    ASSERT_TRUE(pointer.ready());
    {
        // As the region overlay is: full screen on that monitor, taking the
        // pointer's drag.
        QWidget overlay;
        overlay.winId();
        overlay.windowHandle()->setScreen(QGuiApplication::screens().at(1));
        overlay.showFullScreen();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
        ASSERT_EQ(overlay.screen()->name(), QStringLiteral("HEADLESS-2"));
        QTest::qWait(200);
        pointer.moveTo(QPoint(1500, 200));
        pointer.press();
        pointer.moveTo(QPoint(1600, 300));
        pointer.release();
        QTest::qWait(200);
    }
    EditorWindow editor(patterned(600, 300), m_dialogs, m_clipboard, m_places);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    const std::optional<Placed> placed = waitForWindow(QStringLiteral("图片标注"));
    ASSERT_TRUE(placed.has_value());
    EXPECT_TRUE(placed->floating);
    EXPECT_EQ(placed->output, QStringLiteral("HEADLESS-2"));
    expectCentred(*placed);
}

// The player as pixvane-player shows it: a small window at first, then the
// recording.
class PlayerPlacement : public PlacementOnWayland {
  protected:
    void play(int width, int height) {
        const QString path = m_dir.filePath(QStringLiteral("录象.exe"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Still playing while the test looks: its one record is a minute in.
        testing::Bytes later;
        testing::appendRecord(later, FrameRecord{0, 0, 60000, 0});
        const testing::Bytes bytes = testing::assembleFile(width, height, 60000, {later});
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        file.close();
        m_player = std::make_unique<PlayerWindow>(PlayerEnvironment{&m_messages});
        m_player->show();
        m_player->start(path, QStringLiteral("录象.exe"));
        ASSERT_NE(m_player->playback(), nullptr) << "not played";
        ASSERT_FALSE(m_player->hasEnded());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_player.get()));
    }

    RecordedMessages m_messages;
    std::unique_ptr<PlayerWindow> m_player;
};

TEST_F(PlayerPlacement, ARecordingWiderThanTheScreenFloatsWholeAcrossIt) {
    play(3200, 1080);
    // Scaled to the output's width: 1280 x 432.
    const std::optional<Placed> placed =
        waitForWindow(QStringLiteral("录象.exe"), [](const Placed& p) { return p.rect.width() > 1000; });
    ASSERT_TRUE(placed.has_value());
    EXPECT_TRUE(placed->floating);
    EXPECT_EQ(placed->output, QStringLiteral("HEADLESS-1"));
    EXPECT_GE(placed->content.width(), 1270);
    EXPECT_NEAR(placed->content.height(), 432, 4);
    expectCentred(*placed);
    // Seen whole: the board scaled into the window, not scrolled.
    EXPECT_LE(m_player->board()->width(), m_player->width());
    EXPECT_LE(m_player->board()->height(), m_player->height());
}

TEST_F(PlayerPlacement, ARecordingThatFitsFloatsAtItsOwnSizeOnEitherScale) {
    struct Case {
        const char* output;
        QSize recording;  // device pixels
        QSize window;     // logical pixels
    };
    for (const Case& c : {Case{"HEADLESS-1", QSize(900, 500), QSize(900, 500)},
                          Case{"HEADLESS-2", QSize(1000, 600), QSize(500, 300)}}) {
        SCOPED_TRACE(c.output);
        ASSERT_TRUE(swaymsg({QStringLiteral("focus"), QStringLiteral("output"), QLatin1String(c.output)}));
        play(c.recording.width(), c.recording.height());
        const std::optional<Placed> placed = waitForWindow(QStringLiteral("录象.exe"), [&](const Placed& p) {
            return p.output == QLatin1String(c.output) && p.content == c.window;
        });
        ASSERT_TRUE(placed.has_value());
        EXPECT_TRUE(placed->floating);
        EXPECT_EQ(placed->output, QLatin1String(c.output));
        EXPECT_EQ(placed->content, c.window);
        expectCentred(*placed);
        // One frame pixel per screen pixel, the whole frame in view.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_player->board()->size() == c.window; }))
            << m_player->board()->width() << "x" << m_player->board()->height();
        m_player.reset();
        QTest::qWait(200);
    }
}

TEST_F(PlacementOnWayland, ThePinnedPictureFollowsTheDragOfItsPointer) {
    VirtualPointer pointer(QSize(1920, 720));
    ASSERT_TRUE(pointer.ready());
    QPointer<PinWindow> pinned = new PinWindow(patterned(200, 100), m_dialogs, m_clipboard, m_places);
    pinned->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pinned));
    const std::optional<Placed> before = waitForWindow(QStringLiteral("钉在桌面"));
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(before->floating);

    const QPoint grab = before->rect.center();
    const auto moveTo = [&](QPoint at) {
        pointer.moveTo(at);
        QTest::qWait(100);
    };
    moveTo(grab);
    pointer.press();
    QTest::qWait(100);
    moveTo(grab + QPoint(20, 0));  // past the distance that makes it a drag
    moveTo(grab + QPoint(120, 60));
    moveTo(grab + QPoint(220, 120));
    pointer.release();
    QTest::qWait(100);

    // Moved with the pointer: by its way from the press, or from where the
    // drag began when the desktop took over (its move counts from where
    // the pointer then is, which may still be the press).
    const std::optional<Placed> after = waitForWindow(QStringLiteral("钉在桌面"), [&](const Placed& p) {
        return p.rect.topLeft() != before->rect.topLeft();
    });
    ASSERT_TRUE(after.has_value());
    const QPoint moved = after->rect.topLeft() - before->rect.topLeft();
    EXPECT_EQ(moved.y(), 120);
    EXPECT_GE(moved.x(), 200);
    EXPECT_LE(moved.x(), 220);
    EXPECT_EQ(after->rect.size(), before->rect.size());
    // A click and a double-click are still its own: the double-click closes it.
    moveTo(after->rect.center());
    for (int i = 0; i < 2; ++i) {
        pointer.press();
        pointer.release();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return pinned.isNull(); }));
    delete pinned.data();
}

}  // namespace
}  // namespace pixvane
