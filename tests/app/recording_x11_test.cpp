// Recordings on the real X server with a real window manager: started from
// the main window, the screen changed by another program, stopped with F5
// while minimised (the file replays to the screen as it was at the stop and
// plays itself) or by bringing the window back from the taskbar.
#include "app/main_window.h"
#include "app/recording_control.h"
#include "platform/process_launcher.h"
#include "support/fake_desktop.h"
#include "support/recording_summary.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"
#include "x11/global_hotkeys.h"
#include "x11/xcb_screen_source.h"
#include "x11_main_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace pixvane {
namespace {

using namespace testing_x11;

// Drives recordings through the MainWindow that X11MainWindow builds on the live X display, using
// xdotool and xprop to act and to look as another client would, and a QSignalSpy on recordingEnded
// to wait until the file is finished. Each test picks the file through the scripted dialogs, so
// chooseFile must come before Command::StartRecording. The finished file is checked in two ways.
// Its first or last frame is read back with recordingFrame and compared pixel by pixel with a
// rootDump snapshot, ignoring the alpha byte. It is also started as a program, which shows that it
// plays itself.
TEST(RecordingOnX11, F5WhileMinimisedLeavesAFileOfTheScreenAsItWasThatPlaysItself) {
    X11MainWindow app;
    ASSERT_TRUE(app.show());
    // The spy is attached before the start, so an ending that comes quickly is still caught by
    // ended.wait below.
    QSignalSpy ended(&app.window.recording(), &RecordingControl::recordingEnded);

    const QString path = app.programDir.filePath(QStringLiteral("录象文件/scene.exe"));
    app.dialogs.chooseFile(path);
    app.window.run(Command::StartRecording);
    ASSERT_TRUE(app.window.recording().isRecording());
    // The window manager minimises the window on its own schedule, so the test polls for it
    // instead of checking once.
    EXPECT_TRUE(waitUntil([&] { return app.window.isMinimized(); }));

    // Another program changes the screen while we record.
    QProcess other;
    // A -name of its own lets the classname search below find this xlogo window and no other.
    other.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("300x200+500+300"),
                                          QStringLiteral("-name"), QStringLiteral("pixvane-recorded")});
    ASSERT_TRUE(other.waitForStarted());
    QString logo;
    // The search may print several window ids, one per line, and prints nothing until the window
    // is mapped and visible, so it is retried for up to 10000 ms.
    ASSERT_TRUE(waitUntil(
        [&] {
            logo = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--classname"), QStringLiteral("pixvane-recorded")});
            return !logo.isEmpty();
        },
        10000));
    // --sync returns only after the move is done, so the screen has really changed before the
    // settling wait and the snapshot.
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"),
             logo.split(QLatin1Char('\n')).constFirst(), QStringLiteral("900"), QStringLiteral("500")});
    QTest::qWait(600);  // a few passes of the settled screen
    // The reference for the last frame, taken after the screen has settled and just before F5 is
    // pressed.
    const QImage atTheStop = rootDump();
    // The key goes through X as a real keypress, so it reaches the program only through its global
    // hotkey grab.
    xdotool({QStringLiteral("key"), QStringLiteral("F5")});
    ASSERT_TRUE(ended.wait(15000)) << "the file was not finished";
    EXPECT_FALSE(app.window.recording().isRecording());
    EXPECT_TRUE(app.window.isMinimized()) << "F5 leaves the window down";
    // The one expected call is the file chooser used at the start; any message at the stop would
    // add a second call.
    EXPECT_TRUE(app.dialogs.calls.size() == 1u) << "a plain stop says nothing";

    ASSERT_TRUE(QFileInfo(path).isExecutable());
    const QImage last = recordingFrame(path, RecordingFrame::Last);
    ASSERT_EQ(last.size(), QSize(1920, 1080));
    QRect differ;
    // Builds the bounding rectangle of every differing pixel, comparing RGB only (& 0xffffff). A
    // lone mismatch at (10,20) would be reported as "10,20 1x1".
    for (int y = 0; y < last.height(); ++y) {
        for (int x = 0; x < last.width(); ++x) {
            if ((last.pixel(x, y) & 0xffffff) != (atTheStop.pixel(x, y) & 0xffffff)) {
                differ |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_TRUE(differ.isEmpty()) << "the last frame differs from the screen at the stop in " << differ.x()
                                  << "," << differ.y() << " " << differ.width() << "x" << differ.height();
    other.kill();
    other.waitForFinished();

    // The file plays itself.
    QProcess recordingFile;
    // The file is run directly, which works only because the check above showed it is executable.
    recordingFile.start(path, {});
    ASSERT_TRUE(recordingFile.waitForStarted());
    EXPECT_TRUE(waitUntil(
        [&] {
            // The search is limited to the player's pid and to a window named exactly scene.exe
            // (an anchored regex), so no other window can satisfy it.
            return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(recordingFile.processId()),
                             QStringLiteral("--name"), QStringLiteral("^scene\\.exe$")})
                        .isEmpty();
        },
        15000))
        << "the player did not open";
    // The player keeps running on its own, so it is killed and reaped before the test ends.
    recordingFile.kill();
    recordingFile.waitForFinished();
}

// Minimising is the window manager's doing, and what lay under the window
// is drawn again after it: the recording's first look waits for both.
TEST(RecordingOnX11, TheWindowIsNotInTheFirstFrame) {
    X11MainWindow app;
    // The screen before the window appears; the first frame must equal it exactly.
    const QImage without = rootDump();
    ASSERT_TRUE(app.show());
    QTest::qWait(300);
    // Without this guard, a window that changed nothing on screen would let the comparison below
    // pass without testing anything.
    ASSERT_NE(rootDump(), without) << "the window is not on the screen";
    QSignalSpy ended(&app.window.recording(), &RecordingControl::recordingEnded);
    const QString path = app.programDir.filePath(QStringLiteral("录象文件/first.exe"));
    app.dialogs.chooseFile(path);
    app.window.run(Command::StartRecording);
    ASSERT_TRUE(app.window.recording().isRecording());
    QTest::qWait(1000);
    app.window.run(Command::StopRecording);
    ASSERT_TRUE(ended.wait(15000)) << "the file was not finished";
    const QImage first = recordingFrame(path, RecordingFrame::First);
    // Both images must be the same size, because the loop below indexes them with the same
    // coordinates.
    ASSERT_EQ(first.size(), without.size());
    QRect differ;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            if ((first.pixel(x, y) & 0xffffff) != (without.pixel(x, y) & 0xffffff)) {
                differ |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_TRUE(differ.isEmpty()) << "the first frame differs from the screen without the window in "
                                  << differ.x() << "," << differ.y() << " " << differ.width() << "x"
                                  << differ.height();
}

TEST(RecordingOnX11, TheWindowManagerSeesTheIconChangeEveryHalfSecond) {
    X11MainWindow app;
    ASSERT_TRUE(app.show());
    QSignalSpy ended(&app.window.recording(), &RecordingControl::recordingEnded);
    app.dialogs.chooseFile(app.programDir.filePath(QStringLiteral("录象文件/blink.exe")));
    app.window.run(Command::StartRecording);
    ASSERT_TRUE(app.window.recording().isRecording());
    ASSERT_TRUE(waitUntil([&] { return app.window.isMinimized(); }));

    // The property as another client reads it, sampled while our event loop
    // runs; the time of each change it shows.
    const QString window = QString::number(app.window.winId());
    QElapsedTimer clock;
    clock.start();
    QString last;
    std::vector<qint64> changes;
    // Samples the icon for 3.5 s. QTest::qWait keeps the event loop running between samples, so
    // the program's blink timer can fire and rewrite _NET_WM_ICON.
    while (clock.elapsed() < 3500) {
        QTest::qWait(15);
        const QString icon =
            run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")});
        // The first sample only sets the baseline. After that, each change of xprop's output
        // records a time; for example, changes at 510, 1010 and 1515 ms give intervals of 500 and
        // 505.
        if (!last.isEmpty() && icon != last) {
            changes.push_back(clock.elapsed());
        }
        last = icon;
    }
    app.window.run(Command::StopRecording);
    // Ended already when it stopped by itself; then the trouble says why.
    ASSERT_TRUE(!ended.isEmpty() || ended.wait(20000));
    EXPECT_TRUE(app.window.recording().lastTrouble().isEmpty())
        << app.window.recording().lastTrouble().toStdString();

    // Half-second blinks give about seven changes in 3.5 s. The bounds of 400 to 600 ms allow for
    // the ~15 ms polling step plus the time each xprop run takes.
    ASSERT_GE(changes.size(), 5u) << "the icon hardly changed";
    for (std::size_t i = 1; i < changes.size(); ++i) {
        const qint64 interval = changes[i] - changes[i - 1];
        EXPECT_GE(interval, 400) << "change " << i;
        EXPECT_LE(interval, 600) << "change " << i;
    }
}

TEST(RecordingOnX11, BringingTheWindowBackStopsTheRecordingAndTheFileIsComplete) {
    X11MainWindow app;
    ASSERT_TRUE(app.show());
    QSignalSpy ended(&app.window.recording(), &RecordingControl::recordingEnded);

    const QString path = app.programDir.filePath(QStringLiteral("录象文件/back.exe"));
    app.dialogs.chooseFile(path);
    app.window.run(Command::StartRecording);
    ASSERT_TRUE(app.window.recording().isRecording());
    ASSERT_TRUE(waitUntil([&] { return app.window.isMinimized(); }));
    // The recording runs minimised for half a second, to show that being in the background alone
    // does not end it.
    QTest::qWait(500);
    EXPECT_TRUE(app.window.recording().isRecording()) << "going into the background does not stop it";

    // As a click on the taskbar entry does: the window manager maps and
    // activates the window.
    xdotool({QStringLiteral("windowactivate"), QString::number(app.window.winId())});
    ASSERT_TRUE(ended.wait(15000)) << "the recording did not stop";
    EXPECT_FALSE(app.window.recording().isRecording());
    // The window manager restores the window after the stop, so this is polled.
    EXPECT_TRUE(waitUntil([&] { return !app.window.isMinimized(); }));

    ASSERT_TRUE(QFileInfo(path).isExecutable());
    const QImage last = recordingFrame(path, RecordingFrame::Last);
    // A last frame of full screen size shows the file was completed and can be decoded.
    EXPECT_EQ(last.size(), QSize(1920, 1080)) << "the file does not read back";
}

}  // namespace
}  // namespace pixvane
