// The command line as scripts and window-manager keys use it: the real
// program, on the test's X display, with no instance running and with one.
#include "app/command_process.h"
#include "app/command_runner.h"
#include "app/hotkey_dispatcher.h"
#include "command_line_x11_fixture.h"
#include "instance/server/single_instance.h"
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

// A key bound to `pixvane capture region` with "选取截图后先标注图片": the
// region goes to the editor, whose keys are its own (the selection's Esc
// has gone with the selection), and leaving it cancels the capture.
TEST_F(CommandLineOnX11, ARegionMarkedFirstIsLeftWithEscAsACancel) {
    QFile config(m_dir.filePath(QStringLiteral("config.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[Advanced]\nAnnotateAfterRegion=1\n");
    config.close();
    QProcess process;
    start(process, {QStringLiteral("capture"), QStringLiteral("region")});
    ASSERT_TRUE(waitForFrozenScreen());
    pointerTo(QPoint(100, 120));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pointerTo(QPoint(250, 220));
    pointerTo(QPoint(300, 260));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QString editor;
    ASSERT_TRUE(waitUntil(
        [&] {
            editor = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QStringLiteral("^图片标注$")})
                         .section(QLatin1Char('\n'), 0, 0);
            return !editor.isEmpty();
        },
        10000))
        << "the editor did not open";
    // The first Esc leaves the editor's tool, the second the editor.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), editor, QStringLiteral("Escape")});
    QTest::qWait(300);
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), editor, QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "it crashed";
    EXPECT_EQ(process.exitCode(), 1) << process.readAllStandardError().toStdString();
}

// xclip puts a text on the clipboard and serves it from a process of its own.
bool anotherProgramTakesTheClipboard() {
    QProcess taker;
    taker.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    taker.write("text");
    taker.closeWriteChannel();
    return taker.waitForFinished(10000);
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
    ASSERT_TRUE(anotherProgramTakesTheClipboard());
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

// Runs `pixvane` through bash with `shell` after the program's path, for
// what QProcess cannot arrange: closed descriptors, names that are not UTF-8.
Outcome throughShell(const CommandLineOnX11& test, const QString& exe, const QString& shell,
                     const QStringList& more = {}) {
    QProcess process;
    process.setProcessEnvironment(test.environment());
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), shell, exe} + more);
    EXPECT_TRUE(process.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

TEST_F(CommandLineOnX11, APictureThatCannotReachStandardOutputIsAFailure) {
    struct Case {
        const char* what;
        QString shell;
    };
    const Case cases[] = {
        {"a full disk", QStringLiteral("exec \"$0\" capture full -o - >/dev/full")},
        {"standard output closed", QStringLiteral("exec \"$0\" capture full -o - >&-")},
        {"the path's line into a full disk", QStringLiteral("exec \"$0\" capture full -o \"$1\" >/dev/full")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome =
            throughShell(*this, m_exe, c.shell, {m_dir.filePath(QStringLiteral("s.png"))});
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("标准输出"))) << outcome.error.toStdString();
    }
    // Into a pipe that takes it all, the same command works.
    const Outcome piped = throughShell(*this, m_exe, QStringLiteral("\"$0\" capture full -o - | wc -c"));
    EXPECT_EQ(piped.exitCode, 0) << piped.error.toStdString();
    EXPECT_GT(piped.output.trimmed().toLongLong(), 1000);
}

// In a Wayland session Qt on XWayland would show and take another area than
// the one dragged, wherever monitors have different scales: refused, with
// what to do, and nothing saved.
TEST_F(CommandLineOnX11, QtOnXWaylandInAWaylandSessionIsRefusedWithWhatToDo) {
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-pixvane-none"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString file = m_dir.filePath(QStringLiteral("refused.png"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(m_exe, {QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-o"), file});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 2);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("qt6-wayland"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(CommandLineOnX11, NamesThatAreNotUtf8AreUsedByteForByte) {
    // 你好/截图.png in GBK, as an old archive's folders are named; printf
    // makes the bytes, which QProcess's arguments could not carry.
    const QByteArray folder = QFile::encodeName(m_dir.path()) + "/\xc4\xe3\xba\xc3";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray file = folder + "/\xbd\xd8\xcd\xbc.png";
    const QString shell = QStringLiteral(
        "exec \"$0\" capture full -o \"$1/$(printf '\\304\\343\\272\\303/\\275\\330\\315\\274.png')\"");
    const Outcome outcome = throughShell(*this, m_exe, shell, {m_dir.path()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.error.toStdString();
    EXPECT_EQ(outcome.output, file + "\n") << "the path printed as given";
    struct stat status {};
    EXPECT_EQ(::stat(file.constData(), &status), 0) << "the file has the very name asked for";

    // A recording too, stopped by the next command.
    const QByteArray recording = folder + "/\xc2\xbc\xcf\xf3.exe";  // 录象 in GBK
    const Outcome started = throughShell(
        *this, m_exe,
        QStringLiteral("\"$0\" record -o \"$1/$(printf '\\304\\343\\272\\303/\\302\\274\\317\\363.exe')\" & "
                       "sleep 1; \"$0\" stop; wait"),
        {m_dir.path()});
    ASSERT_EQ(started.exitCode, 0) << started.error.toStdString();
    EXPECT_EQ(started.output, recording + "\n" + recording + "\n")
        << "record and stop print the name as given";
    EXPECT_EQ(::stat(recording.constData(), &status), 0);
}

TEST_F(CommandLineOnX11, TheFirstAutomaticCaptureMakesItsWorkingFolder) {
    // A fresh copy set to automatic saving, whose window never opened: the
    // screenshots folder is not there yet.
    QFile config(m_dir.filePath(QStringLiteral("config.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[Save]\nMethod=auto\nMode=bmp\n");
    config.close();
    const QString folder = m_dir.filePath(QStringLiteral("截屏文件"));
    ASSERT_FALSE(QFileInfo::exists(folder));
    const Outcome outcome = command({QStringLiteral("capture"), QStringLiteral("full")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.error.toStdString();
    const QString path = QString::fromUtf8(outcome.output).trimmed();
    EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/'))) << path.toStdString();
    EXPECT_TRUE(samePixels(QImage(path), rootDump()));
}

// The holders of this test's copy of the program.
int holders(const QString& exe) {
    const QString listed =
        run(QStringLiteral("pgrep"), {QStringLiteral("-f"), exe + QStringLiteral(" --hold-clipboard")});
    return listed.isEmpty() ? 0 : static_cast<int>(listed.split(QLatin1Char('\n')).size());
}

TEST_F(CommandLineOnX11, ClipboardHoldersKeepNoCallersOutputAndDoNotPileUp) {
    // Read through a pipe as a script does: the holder must not keep the
    // pipe open, or the script waits as long as the clipboard is held.
    const Outcome read =
        throughShell(*this, m_exe, QStringLiteral("x=$(\"$0\" capture full -c -o \"$1\" 2>&1); echo \"$x\""),
                     {m_dir.filePath(QStringLiteral("piped.png"))});
    ASSERT_EQ(read.exitCode, 0) << read.error.toStdString();
    EXPECT_TRUE(read.output.contains("piped.png"));

    // Twenty at once: one holder is left, with the last picture.
    std::vector<std::unique_ptr<QProcess>> commands;
    for (int i = 0; i < 20; ++i) {
        commands.push_back(std::make_unique<QProcess>());
        start(*commands.back(), {QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-c"),
                                 QStringLiteral("-o"), m_dir.filePath(QStringLiteral("%1.bmp").arg(i))});
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(commands.begin(), commands.end(),
                               [](const auto& p) { return p->state() == QProcess::NotRunning; });
        },
        60000));
    for (const auto& process : commands) {
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return holders(m_exe) <= 1; }, 5000)) << holders(m_exe) << " holders";

    // Another program takes the clipboard: none is left.
    ASSERT_TRUE(anotherProgramTakesTheClipboard());
    EXPECT_TRUE(waitUntil([&] { return holders(m_exe) == 0; }, 5000)) << holders(m_exe) << " holders";
}

TEST_F(CommandLineOnX11, APictureForTheWindowHoldsItsPlaceAsTheInstanceFromTheStart) {
    // Manual saving, no instance: the command's picture is to be the main
    // window's. Another Pixvane starting during its delay must find it as
    // the instance (and hand over to it) rather than become one beside it,
    // which left the command to drop its picture and say it was done.
    QProcess process;
    start(process,
          {QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-d"), QStringLiteral("2")});
    QTest::qWait(700);
    SingleInstance later(socketPath());
    EXPECT_TRUE(later.handOverToRunning()) << "the command's process is the instance already";
    // Its window then comes up with the picture, and it goes on as the instance.
    QString window;
    EXPECT_TRUE(waitUntil(
        [&] {
            window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QStringLiteral("^Pixvane")});
            return !window.isEmpty();
        },
        15000));
    EXPECT_EQ(process.state(), QProcess::Running);
    process.terminate();
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
}

}  // namespace
}  // namespace pixvane
