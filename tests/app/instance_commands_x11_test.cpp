// Commands reaching a running instance as scripts and bound keys send them:
// many at once, callers that go away, recordings that cannot start, pictures
// meant for the window. The instance is a main window in this process.
#include "app/command_process.h"
#include "app/recording_control.h"
#include "capture/region_overlay.h"
#include "capture/screen_capture.h"
#include "command_line_x11_fixture.h"
#include "instance/server/single_instance.h"
#include "support/same_pixels.h"
#include "widgets/drawing_board.h"
#include "x11_main_window.h"

#include <QAction>
#include <QFileInfo>
#include <QMenuBar>
#include <QSignalSpy>

#include <signal.h>

#include <memory>
#include <vector>

namespace pixvane {
namespace {

// Each test starts from the command-line fixture, then shows a main window and makes it the
// running instance that the fixture's commands reach.
class InstanceCommandsOnX11 : public CommandLineOnX11 {
  protected:
    void SetUp() override {
        CommandLineOnX11::SetUp();
        ASSERT_TRUE(m_instance.show());
        m_socket = std::make_unique<SingleInstance>(socketPath());
        // False means no other instance took the socket, so this process serves it.
        ASSERT_FALSE(m_socket->handOverToRunning());
        // From here the window's command set answers what arrives on the socket.
        serveCommands(*m_socket, m_instance.window.commands());
    }
    void minimise() {
        // Out of the way, so that a capture has no window to wait for.
        m_instance.window.setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(waitUntil([&] { return m_instance.window.isMinimized(); }));
        // Extra time after the state change before any capture is taken.
        QTest::qWait(300);
    }
    // True once the process is not running, whether it exited or was killed.
    static bool ended(const QProcess& process) { return process.state() == QProcess::NotRunning; }
    // Only Information and Error dialogs count as boxes shown to the user.
    bool messageBoxShown() const {
        return std::any_of(m_instance.dialogs.calls.begin(), m_instance.dialogs.calls.end(),
                           [](const ScriptedDialogs::Call& call) {
                               return call.kind == ScriptedDialogs::Kind::Information ||
                                      call.kind == ScriptedDialogs::Kind::Error;
                           });
    }

    // The socket outlives the window: the window's commands still under way
    // at the end are answered through it.
    std::unique_ptr<SingleInstance> m_socket;
    X11MainWindow m_instance;
};

// Fifty full-screen captures to separate files, queued on one running instance.
TEST_F(InstanceCommandsOnX11, EveryCommandOfABurstTakesItsTurn) {
    minimise();
    constexpr int kCommands = 50;
    std::vector<std::unique_ptr<QProcess>> commands;
    for (int i = 0; i < kCommands; ++i) {
        commands.push_back(std::make_unique<QProcess>());
        // All fifty callers are started without waiting, so their commands reach the instance
        // together.
        start(*commands.back(), {QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-o"),
                                 m_dir.filePath(QStringLiteral("%1.bmp").arg(i))});
    }
    // Up to two minutes for every caller to end.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(commands.begin(), commands.end(), [](const auto& p) { return ended(*p); });
        },
        120000));
    // The screen after all callers have ended; with the window minimised, each capture must equal
    // it.
    const QImage screen = rootDump();
    for (int i = 0; i < kCommands; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i]->exitCode(), 0) << commands[i]->readAllStandardError().toStdString();
        EXPECT_TRUE(samePixels(QImage(m_dir.filePath(QStringLiteral("%1.bmp").arg(i))), screen));
    }
    // Nothing may remain queued once every caller has ended.
    EXPECT_EQ(m_socket->pendingCommands(), 0);
}

TEST_F(InstanceCommandsOnX11, ACommandWhoseCallerHasGoneIsCancelled) {
    minimise();
    // A day's delay, given up with Ctrl+C.
    const QString never = m_dir.filePath(QStringLiteral("never.png"));
    QProcess waiting;
    start(waiting, {QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-d"),
                    QStringLiteral("86400"), QStringLiteral("-o"), never});
    // Waits until the instance holds the delayed command before its caller is interrupted.
    ASSERT_TRUE(waitUntil([&] { return m_socket->pendingCommands() == 1; }, 10000));
    ::kill(static_cast<pid_t>(waiting.processId()), SIGINT);
    // The caller's ending must also drop its command from the queue.
    ASSERT_TRUE(waitUntil([&] { return ended(waiting) && m_socket->pendingCommands() == 0; }, 10000));

    // A region being dragged whose caller was killed: the frozen screen goes.
    QProcess dragging;
    start(dragging, {QStringLiteral("capture"), QStringLiteral("region"), QStringLiteral("-o"),
                     m_dir.filePath(QStringLiteral("region.png"))});
    ASSERT_TRUE(waitUntil(
        [&] {
            return m_instance.window.capture().overlay() != nullptr &&
                   m_instance.window.capture().overlay()->isVisible();
        },
        10000));
    // Killed while the overlay is shown, before any region is dragged.
    dragging.kill();
    EXPECT_TRUE(waitUntil([&] { return m_instance.window.capture().overlay() == nullptr; }, 10000));

    // Later commands are carried out at once.
    const QString path = m_dir.filePath(QStringLiteral("next.bmp"));
    // A third command after the two cancelled ones; its success shows the queue is not stuck.
    const Outcome next =
        command({QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-o"), path});
    ASSERT_EQ(next.exitCode, 0) << next.error.toStdString();
    EXPECT_TRUE(samePixels(QImage(path), rootDump()));
    // Neither cancelled command may have written its file.
    EXPECT_FALSE(QFileInfo::exists(never));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("region.png"))));
}

TEST_F(InstanceCommandsOnX11, ARecordingThatCannotStartFailsItsCommandWithoutABox) {
    struct Case {
        const char* what;
        QString path;
        QString because;
    };
    // One path in a missing folder and one that is an existing folder; in each case the error must
    // contain the given text.
    const Case cases[] = {
        {"a folder that is not there", QStringLiteral("/nonexistent-folder/x.exe"), QStringLiteral("x.exe")},
        {"a folder for a file", m_dir.path(), QStringLiteral("文件夹")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = command({QStringLiteral("record"), QStringLiteral("-o"), c.path});
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.error.contains(c.because)) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.output.isEmpty()) << "no path is printed for a file never made";
        // No recording may be left running after a failed start.
        EXPECT_FALSE(m_instance.window.recording().isRecording());
    }
    // Time for any box to appear before checking that none did.
    QTest::qWait(200);
    EXPECT_FALSE(messageBoxShown()) << "the command's caller is told, not someone at the screen";
}

TEST_F(InstanceCommandsOnX11, AfterARecordingCapturesStillBringTheWindowBack) {
    const QString recording = m_dir.filePath(QStringLiteral("r.exe"));
    // Starting a recording minimises the window, as the next wait checks.
    ASSERT_EQ(command({QStringLiteral("record"), QStringLiteral("-o"), recording}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return m_instance.window.isMinimized(); }, 10000));
    QTest::qWait(500);
    ASSERT_EQ(command({QStringLiteral("stop")}).exitCode, 0);

    // The user brings the window back, as from the taskbar, and captures
    // from its menu.
    const QString id = QString::number(m_instance.window.winId());
    // xdotool activates it by X window id, as a taskbar would.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    ASSERT_TRUE(
        waitUntil([&] { return !m_instance.window.isMinimized() && m_instance.window.isVisible(); }, 10000));
    // Two rounds, so the window's return is checked again after a capture it has already come back
    // from.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A 2x2 board, so the 1920x1080 size below can only come from this round's capture.
        m_instance.window.board().setPixelSize(QSize(2, 2));
        m_instance.window.menuBar()->findChild<QAction*>(QStringLiteral("全屏截图"))->trigger();
        EXPECT_TRUE(waitUntil(
            [&] {
                // isViewable checks the X server's view of the window as well as Qt's state.
                return m_instance.window.board().size() == QSize(1920, 1080) &&
                       m_instance.window.isVisible() && !m_instance.window.isMinimized() && isViewable(id);
            },
            10000))
            << "the window is back on the screen with its picture";
    }
}

}  // namespace
}  // namespace pixvane
