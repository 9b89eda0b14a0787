// The real program recording on an X server of its own, ended from outside
// as a logout, `kill` or Ctrl+C ends it: the recording is a complete file
// that plays, every time.
#include "support/copied_program.h"
#include "support/private_x_server.h"
#include "support/recording_summary.h"
#include "support/x11_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

namespace pixvane {
namespace {

using namespace testing_x11;

// The four ways the running program is ended; the last takes its X server away instead of sending
// a signal.
enum class Ending { Terminate, Interrupt, HangUp, XServerGone };

TEST(EndedFromOutsideOnX11, ARecordingUnderWayIsFinishedIntoAFileThatPlays) {
    const struct {
        const char* name;
        Ending ending;
    } cases[] = {
        {"SIGTERM", Ending::Terminate},
        {"SIGINT", Ending::Interrupt},
        {"SIGHUP", Ending::HangUp},
        {"X server gone", Ending::XServerGone},
    };
    // Each case gets a fresh X server, program copy and folder, so one ending cannot leave state
    // behind for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Held by pointer so that the X server case can destroy it while the program still runs.
        auto server = std::make_unique<PrivateXServer>(QStringLiteral("1024x768x24"));
        ASSERT_TRUE(server->isReady());
        const QString display = QString::fromLatin1(server->display());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString exe = dir.filePath(QStringLiteral("pixvane"));
        ASSERT_TRUE(copyProgram(exe));

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        // Removed so the program does not take a platform choice from this test's environment.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        // The program's output goes straight to the test's own output.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted());
        const auto xdo = [&display](const QStringList& arguments) {
            return run(QStringLiteral("xdotool"), arguments, nullptr, display);
        };
        // Only the first window id that the search prints is kept.
        const auto windowNamed = [&xdo](const QString& name) {
            return xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        name})
                .section(QLatin1Char('\n'), 0, 0);
        };
        QString window;
        ASSERT_TRUE(waitUntil(
            [&] { return !(window = windowNamed(QStringLiteral("^Pixvanev1\\.0  "))).isEmpty(); }, 15000));

        // "开始录象", the toolbar's first button, and a name in its dialog.
        QTest::qWait(300);
        // The coordinates are relative to the main window.
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("20"),
             QStringLiteral("45"), QStringLiteral("click"), QStringLiteral("1")});
        QString dialog;
        ASSERT_TRUE(waitUntil(
            [&] { return !(dialog = windowNamed(QStringLiteral("请输入文件名"))).isEmpty(); }, 10000));
        QTest::qWait(300);
        const QString path = dir.filePath(QStringLiteral("rec.exe"));
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        // The dialog's field is cleared with Ctrl+A and the full path is typed over it.
        xdo({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdo({QStringLiteral("type"), path});
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        // A non-empty file at the typed path is the sign that recording has begun.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > 0; }, 10000))
            << "the recording did not start";
        // Something to record: the pointer moves, a record each time.
        for (int step = 0; step < 15; ++step) {
            // Fifteen moves 100 ms apart, with x running from 600 to 880, give about 1.5 s of
            // changes, which the duration and record checks below rely on.
            xdo({QStringLiteral("mousemove"), QString::number(600 + step * 20), QStringLiteral("600")});
            QTest::qWait(100);
        }

        switch (c.ending) {
            case Ending::Terminate:
                ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
                break;
            case Ending::Interrupt:
                ::kill(static_cast<pid_t>(program.processId()), SIGINT);
                break;
            case Ending::HangUp:
                ::kill(static_cast<pid_t>(program.processId()), SIGHUP);
                break;
            case Ending::XServerGone:
                // Destroying the private server ends the display under the running program.
                server.reset();
                break;
        }
        ASSERT_TRUE(program.waitForFinished(20000));
        // NormalExit means the program handled the ending and exited on its own; dying from the
        // signal would be reported as a crash.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";

        // The recording is read back from disk after the program has gone.
        const RecordingSummary played = summariseRecording(path);
        ASSERT_TRUE(played.opened);
        EXPECT_EQ(played.width, 1024);
        EXPECT_EQ(played.height, 768);
        // 1200 ms leaves room below the roughly 1500 ms of pointer moves.
        EXPECT_GE(played.duration, 1200) << "the time recorded before the end is kept";
        EXPECT_GT(played.records, 10);
        EXPECT_EQ(played.malformedChunks, 0u);
        // The file must keep its executable permission after the ending.
        EXPECT_TRUE(QFileInfo(path).isExecutable());
    }
}

}  // namespace
}  // namespace pixvane
