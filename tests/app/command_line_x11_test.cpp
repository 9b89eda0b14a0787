// The command line as scripts and window-manager keys use it: the real
// program, on the test's X display, with no instance running and with one.
#include "app/command_process.h"
#include "app/command_runner.h"
#include "app/hotkey_dispatcher.h"
#include "platform/single_instance.h"
#include "support/copied_program.h"
#include "support/recording_summary.h"
#include "support/same_pixels.h"
#include "support/x11_helpers.h"
#include "x11/xcb_screen_source.h"
#include "x11_main_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pixvane {
namespace {

using namespace testing_x11;

struct Outcome {
    int exitCode = -1;
    QByteArray output;
    QString error;
};

class CommandLineOnX11 : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // A program folder of its own (config.ini and the working folders
        // beside it) and a runtime folder of its own (the instance's socket).
        m_exe = m_dir.filePath(QStringLiteral("pixvane"));
        ASSERT_TRUE(copyProgram(m_exe));
        m_runtime = m_dir.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkdir(m_runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(m_runtime).constData(), 0700), 0);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return environment;
    }
    // Starts `pixvane ARGS`; the test goes on while it runs.
    void start(QProcess& process, const QStringList& arguments) const {
        process.setProcessEnvironment(environment());
        process.start(m_exe, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    // Runs `pixvane ARGS` to its end, keeping this process's events going
    // (an instance in this process answers meanwhile).
    Outcome command(const QStringList& arguments) const {
        QProcess process;
        start(process, arguments);
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
    }
    // The clipboard's picture as another program gets it (xclip), while
    // this process keeps its events going for an instance in it.
    QImage clipboardPicture() const {
        const QString clip = m_dir.filePath(QStringLiteral("clip.png"));
        QProcess xclip;
        xclip.setStandardOutputFile(clip);
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                     QStringLiteral("image/png"), QStringLiteral("-o")});
        waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
        return QImage(clip);
    }
    // The frozen screen is up when the command's overlay covers the screen.
    static bool waitForFrozenScreen() {
        const bool shown = waitUntil(
            [] {
                return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--classname"), QStringLiteral("pixvane")})
                            .isEmpty();
            },
            10000);
        QTest::qWait(300);
        return shown;
    }
    QString socketPath() const {
        return m_runtime + QStringLiteral("/pixvane-") + qEnvironmentVariable("DISPLAY").replace('/', '_');
    }

    QTemporaryDir m_dir;
    QString m_exe;
    QString m_runtime;
};

TEST_F(CommandLineOnX11, WithNoInstanceTheCommandItselfTakesTheScreen) {
    const QString path = m_dir.filePath(QStringLiteral("shot.png"));
    const Outcome outcome =
        command({QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-o"), path});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.error.toStdString();
    EXPECT_EQ(outcome.output, QFile::encodeName(path) + "\n") << "the saved path, one line";
    EXPECT_TRUE(samePixels(QImage(path), rootDump()));
    EXPECT_FALSE(QFileInfo::exists(socketPath())) << "a short-lived command does not become the instance";

    // Wrong usage and a picture it cannot save.
    EXPECT_EQ(command({QStringLiteral("capture"), QStringLiteral("everything")}).exitCode, 64);
    const Outcome unknown = command({QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-o"),
                                     m_dir.filePath(QStringLiteral("a.xyz"))});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.error.contains(QStringLiteral("png"))) << unknown.error.toStdString();
    EXPECT_EQ(command({QStringLiteral("stop")}).exitCode, 2) << "nothing is recording";
}

TEST_F(CommandLineOnX11, ARunningInstanceCarriesTheCommandOutItself) {
    X11MainWindow instance;
    ASSERT_TRUE(instance.show());
    instance.window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(waitUntil([&] { return instance.window.isMinimized(); }));
    QTest::qWait(300);  // gone from the screen
    SingleInstance socket(socketPath());
    ASSERT_FALSE(socket.handOverToRunning());
    serveCommands(socket, instance.window.commands());
    QSignalSpy asked(&socket, &SingleInstance::commandRequested);

    const QString path = m_dir.filePath(QStringLiteral("shot.bmp"));
    const Outcome outcome =
        command({QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-o"), path});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.error.toStdString();
    EXPECT_EQ(asked.count(), 1) << "carried out here, in the instance";
    EXPECT_TRUE(samePixels(QImage(path), rootDump()));
    EXPECT_NE(instance.window.hotkeys().identifier(HotkeyAction::FullScreen), 0) << "F10 is still ours";

    // -c: the instance keeps it on the clipboard after the command has ended.
    ASSERT_EQ(command({QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-c"),
                       QStringLiteral("-o"), m_dir.filePath(QStringLiteral("c.png"))})
                  .exitCode,
              0);
    EXPECT_TRUE(samePixels(clipboardPicture(), QImage(m_dir.filePath(QStringLiteral("c.png")))));

    // record, then stop: a recording that plays, complete when stop returns.
    const QString recording = m_dir.filePath(QStringLiteral("r.exe"));
    const Outcome started = command({QStringLiteral("record"), QStringLiteral("-o"), recording});
    ASSERT_EQ(started.exitCode, 0) << started.error.toStdString();
    for (int step = 0; step < 10; ++step) {
        xdotool({QStringLiteral("mousemove"), QString::number(300 + step * 20), QStringLiteral("300")});
        QTest::qWait(100);
    }
    const Outcome stopped = command({QStringLiteral("stop")});
    ASSERT_EQ(stopped.exitCode, 0) << stopped.error.toStdString();
    EXPECT_EQ(stopped.output, QFile::encodeName(recording) + "\n");
    const RecordingSummary played = summariseRecording(recording);
    ASSERT_TRUE(played.opened);
    EXPECT_GT(played.records, 1);
    EXPECT_EQ(played.malformedChunks, 0u);
    EXPECT_TRUE(QFileInfo(recording).isExecutable());
}

TEST_F(CommandLineOnX11, TheActiveWindowGoesToAPipe) {
    QProcess other;
    other.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("300x200+400+300"),
                                          QStringLiteral("-name"), QStringLiteral("pixvane-cli-front")});
    ASSERT_TRUE(other.waitForStarted());
    QString client;
    ASSERT_TRUE(waitUntil(
        [&] {
            client = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--classname"), QStringLiteral("pixvane-cli-front")})
                         .section(QLatin1Char('\n'), 0, 0);
            return !client.isEmpty();
        },
        10000));
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), client});
    QRect frame;
    ASSERT_TRUE(waitUntil([&] { return !(frame = frameRect(client)).isEmpty(); }, 10000));
    QTest::qWait(200);
    const QImage screen = rootDump();
    const Outcome outcome = command(
        {QStringLiteral("capture"), QStringLiteral("window"), QStringLiteral("-o"), QStringLiteral("-")});
    other.kill();
    other.waitForFinished();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.error.toStdString();
    const QImage picture = QImage::fromData(outcome.output, "PNG");
    EXPECT_TRUE(samePixels(picture, screen.copy(frame))) << "the window with its frame";
}

TEST_F(CommandLineOnX11, ARegionIsDraggedOrCancelled) {
    const QString path = m_dir.filePath(QStringLiteral("region.png"));
    const QImage screen = rootDump();
    QProcess process;
    start(process, {QStringLiteral("capture"), QStringLiteral("region"), QStringLiteral("-o"), path});
    ASSERT_TRUE(waitForFrozenScreen());
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("100"),
             QStringLiteral("120")});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("250"),
             QStringLiteral("220")});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("300"),
             QStringLiteral("260")});
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(samePixels(QImage(path), screen.copy(102, 122, 196, 136)));

    QProcess cancelled;
    start(cancelled, {QStringLiteral("capture"), QStringLiteral("region"), QStringLiteral("-o"),
                      m_dir.filePath(QStringLiteral("none.png"))});
    ASSERT_TRUE(waitForFrozenScreen());
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&] { return cancelled.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(cancelled.exitCode(), 1);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("none.png"))));
}

TEST_F(CommandLineOnX11, TheClipboardOutlivesTheCommandAndTheDelayIsWaited) {
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = command({QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-c"),
                                     QStringLiteral("-d"), QStringLiteral("2"), QStringLiteral("-o"),
                                     m_dir.filePath(QStringLiteral("d.png"))});
    EXPECT_GE(clock.elapsed(), 2000);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.error.toStdString();
    EXPECT_TRUE(samePixels(clipboardPicture(), QImage(m_dir.filePath(QStringLiteral("d.png")))));
    // Another program takes the clipboard: the holder goes.
    QProcess taker;
    taker.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    taker.write("text");
    taker.closeWriteChannel();
    ASSERT_TRUE(taker.waitForFinished(10000));
    EXPECT_TRUE(waitUntil(
        [] {
            int code = 0;
            run(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("pixvane --hold-clipboard")},
                &code);
            return code != 0;
        },
        5000))
        << "the holder ends when its picture is no longer wanted";
}

}  // namespace
}  // namespace pixvane
