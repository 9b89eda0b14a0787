// Playing a recording from the main window under a real X server: the play
// command's dialog chooses a file made with the embedded player, and the
// player beside the program plays it in a window of its own.
#include "app/main_window.h"
#include "platform/process_launcher.h"
#include "recording/format/byte_sink.h"
#include "recording/format/recording_writer.h"
#include "recording/player_image/player_image.h"
#include "support/fake_desktop.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"
#include "x11/global_hotkeys.h"
#include "x11/x11_clipboard.h"
#include "x11/xcb_screen_source.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace pixvane {
namespace {

using namespace testing_x11;

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// Each channel is recomputable at any pixel, with red from x, green from y and blue from both,
// each wrapped by % 256, so the screen check can derive the expected colour without the frame.
QRgb patternAt(int x, int y) { return qRgb(x % 256, y % 256, (3 * x + 7 * y) % 256); }

// Bottom-up rows of blue, green, red, as the recorder hands screens over.
std::vector<std::uint8_t> patternScreen() {
    // Three bytes a pixel, 400*300*3 = 360000 bytes in all; picture row y lands at buffer row
    // kHeight-1-y, so y=0 is written at offset 299*1200.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = pixels.data() + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 3;
        for (int x = 0; x < kWidth; ++x) {
            const QRgb colour = patternAt(x, y);
            row[x * 3] = static_cast<std::uint8_t>(qBlue(colour));
            row[x * 3 + 1] = static_cast<std::uint8_t>(qGreen(colour));
            row[x * 3 + 2] = static_cast<std::uint8_t>(qRed(colour));
        }
    }
    return pixels;
}

// Returns the integer after the first colon of the first line whose trimmed text starts with key,
// or -1 when no line matches.
int xwininfoValue(const QString& info, const char* key) {
    for (const QString& line : info.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QString::fromUtf8(key))) {
            return line.section(QLatin1Char(':'), 1).trimmed().toInt();
        }
    }
    return -1;
}

// The first id xdotool reports for a visible window whose name matches the pattern; empty when
// none matches.
QString visibleWindow(const QString& name) {
    return xdotool(
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
        .split(QLatin1Char('\n'))
        .constFirst();
}

TEST(PlayCommandOnX11, TheChosenRecordingPlaysItselfMaximisedPixelForPixel) {
    QTemporaryDir programDir;
    ASSERT_TRUE(programDir.isValid());
    ASSERT_TRUE(QDir(programDir.path()).mkdir(QStringLiteral("录象文件")));
    const QString path = programDir.filePath(QStringLiteral("录象文件/演示.exe"));
    {
        FileSink sink(QFile::encodeName(path).toStdString());
        RecordingWriter writer(sink);
        // The player image goes in first and the runtime last; the lambdas give each screen's
        // time, 0 ms and then 3000 ms.
        ASSERT_EQ(writer.start(playerImage(), kWidth, kHeight), RecordingError::None);
        const std::vector<std::uint8_t> screen = patternScreen();
        ASSERT_EQ(writer.addScreen(screen.data(), {kWidth - 10, kHeight - 10}, [] { return 0; }),
                  RecordingError::None);
        // Only the pointer moves, three seconds later: time to look at the frame.
        ASSERT_EQ(writer.addScreen(screen.data(), {kWidth - 5, kHeight - 5}, [] { return 3000; }),
                  RecordingError::None);
        ASSERT_EQ(writer.finish(playerRuntime()), RecordingError::None);
        ASSERT_TRUE(sink.close());
    }
    ASSERT_TRUE(QFileInfo(path).isExecutable());
    // The player beside the program plays it, as it does beside the built one.
    ASSERT_TRUE(QFile::link(
        QFileInfo(QStringLiteral(PIXVANE_EXECUTABLE)).dir().filePath(QStringLiteral("pixvane-player")),
        programDir.filePath(QStringLiteral("pixvane-player"))));

    ScriptedDialogs dialogs;
    GlobalHotkeys hotkeys;
    FakeNotifier notifier;
    SystemLauncher launcher;
    X11Clipboard clipboard;
    MainWindow window(AppContext{placesBeside(programDir.path()), &dialogs, XcbScreenSource::factory(),
                                 &hotkeys, &notifier, &launcher, &clipboard});
    window.show();
    // The scripted dialog answers the play command's file request with this path, so exactly one
    // dialog call is expected.
    dialogs.chooseFile(path);
    window.run(Command::PlayRecording);
    ASSERT_EQ(dialogs.calls.size(), 1u);

    QString player;
    ASSERT_TRUE(
        waitUntil([&] { return !(player = visibleWindow(QStringLiteral("^演示\\.exe$"))).isEmpty(); }, 15000))
        << "the recording did not start";
    // The pid is kept so a player that outlives the test can be killed.
    const QString pid = xdotool({QStringLiteral("getwindowpid"), player});
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString state = run(QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), player, QStringLiteral("_NET_WM_STATE")});
            return state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) &&
                   state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
        },
        5000))
        << "not maximised";

    // The board sits at the client's top-left corner and shows the frame 1:1;
    // the pointer is drawn at the bottom right, outside the compared area.
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), player});
    const QPoint origin(xwininfoValue(info, "Absolute upper-left X"),
                        xwininfoValue(info, "Absolute upper-left Y"));
    // The pointer is drawn at (390,290) and then (395,295), so leaving out the last 40 columns and
    // rows keeps it out of the 360x260 compared area.
    const QRect compared(0, 0, kWidth - 40, kHeight - 40);
    int wrong = -1;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage screen = rootDump().copy(compared.translated(origin));
            wrong = 0;
            for (int y = 0; y < compared.height(); ++y) {
                for (int x = 0; x < compared.width(); ++x) {
                    // Only the colour bits are compared; & 0xffffff drops the alpha byte of both
                    // values.
                    wrong += (screen.pixel(x, y) & 0xffffff) != (patternAt(x, y) & 0xffffff) ? 1 : 0;
                }
            }
            return wrong == 0;
        },
        3000))
        << wrong << " pixels differ from the recorded frame";

    QString finished;
    ASSERT_TRUE(
        waitUntil([&] { return !(finished = visibleWindow(QStringLiteral("^信息$"))).isEmpty(); }, 10000))
        << "no end message";
    // The end message is a window named 信息; it is activated before Return is sent, so the key
    // reaches it and the player can end.
    xdotool({QStringLiteral("windowactivate"), finished});
    QTest::qWait(300);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return visibleWindow(QStringLiteral("^演示\\.exe$")).isEmpty(); }, 5000))
        << "the player did not end";
    // A player still visible after the wait is killed by pid so it does not outlast the test.
    if (!visibleWindow(QStringLiteral("^演示\\.exe$")).isEmpty() && !pid.isEmpty()) {
        run(QStringLiteral("kill"), {pid});
    }
}

}  // namespace
}  // namespace pixvane
