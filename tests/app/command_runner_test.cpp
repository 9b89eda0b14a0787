// The command line's commands as the running instance carries them out, on
// the offscreen platform with a fake screen and fake keys.
#include "app/command_runner.h"

#include "app/command_process.h"
#include "editor_script.h"
#include "instance/instance_client.h"
#include "instance/server/single_instance.h"
#include "main_window_fixture.h"
#include "support/same_pixels.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace pixvane {
namespace {

using CommandRunnerTest = MainWindowTest;

// Runs the words as a command in the window's runner and waits for the answer.
std::optional<InstanceAnswer> runCommand(MainWindow& window, const std::vector<std::string>& words) {
    // parseCommandLine gives no request for words it rejects; returning nullopt then makes the
    // caller's ASSERT_TRUE fail instead of quietly running nothing.
    const ParsedCommandLine parsed = parseCommandLine(words);
    if (!parsed.request) {
        return std::nullopt;
    }
    std::optional<InstanceAnswer> answer;
    // The runner answers through this callback, possibly only after later events have run, so the
    // answer is caught by reference and waited for below.
    window.commands().run(*parsed.request, [&answer](const InstanceAnswer& given) { answer = given; });
    // qWaitFor keeps processing events while it polls, which is what lets the capture run; after
    // 10 seconds without an answer the helper gives up and returns nullopt.
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 10000)) {
        return std::nullopt;
    }
    return answer;
}

TEST_F(CommandRunnerTest, WithoutAFileThePictureGoesWhereTheOptionsSay) {
    start();
    // Manual saving: the window's picture, nothing printed, the window left where it is.
    const std::optional<InstanceAnswer> manual = runCommand(*m_window, {"capture", "full"});
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->exitCode, 0);
    EXPECT_TRUE(manual->output.empty());
    // With manual saving nothing is written and nothing is printed, yet the full-screen picture is
    // in the window's viewer.
    EXPECT_TRUE(samePixels(m_window->board().content(), fakeScreen()));

    // Automatic saving: written at once, its path printed.
    const QString folder = m_dir.filePath(QStringLiteral("out"));
    // Created first so the automatic save has somewhere to write; the commands tests show a save
    // into a missing folder failing.
    ASSERT_TRUE(QDir().mkpath(folder));
    // encodeName gives the folder in the file system's bytes for the ini text; Mode=bmp is why the
    // printed path must end in .bmp.
    writeConfig("[Save]\nMethod=auto\nMode=bmp\nPath=" + QFile::encodeName(folder) + "\n");
    // The rectangle is x, y, width, height: a window capture copies the part of fakeScreen() at
    // (10, 20), 30 by 40 pixels, which is what the checks below compare with.
    m_screen->activeWindow = QRect(10, 20, 30, 40);
    const std::optional<InstanceAnswer> automatic = runCommand(*m_window, {"capture", "window"});
    ASSERT_TRUE(automatic);
    ASSERT_EQ(automatic->exitCode, 0) << automatic->error;
    // The printed path is trimmed of surrounding whitespace, such as a line end, before it is
    // compared.
    const QString path = QString::fromStdString(automatic->output).trimmed();
    EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/')) && path.endsWith(QStringLiteral(".bmp")))
        << path.toStdString();
    // The saved file and the viewer both hold the same 30 x 40 part of the screen.
    EXPECT_TRUE(samePixels(QImage(path), fakeScreen().copy(10, 20, 30, 40)));
    EXPECT_TRUE(samePixels(m_window->board().content(), fakeScreen().copy(10, 20, 30, 40)))
        << "shown as well, as after the key";

    // With no active window the window capture must fail even though an output is given, here "-":
    // exit code 2, together with an error text.
    m_screen->activeWindow.reset();
    const std::optional<InstanceAnswer> none = runCommand(*m_window, {"capture", "window", "-o", "-"});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->exitCode, 2) << "no window active";
    EXPECT_FALSE(none->error.empty());

    // A folder where a file name belongs is said to be one.
    const std::optional<InstanceAnswer> folderGiven =
        runCommand(*m_window, {"capture", "full", "-o", folder.toStdString()});
    ASSERT_TRUE(folderGiven);
    EXPECT_EQ(folderGiven->exitCode, 2);
    // Only the phrase is looked for in the error, so the wording around it can change without
    // breaking the check.
    EXPECT_NE(folderGiven->error.find("是一个文件夹"), std::string::npos) << folderGiven->error;
}

// On desktops where a key bound to `pixvane capture …` is the only hotkey,
// the command is the key: every option applies to it alike.
TEST_F(CommandRunnerTest, ACommandWithoutAFileDoesWhatItsKeyDoes) {
    const QString folder = m_dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The automatic-saving settings shared by two cases; one of them appends a [Hotkey] section
    // that asks for the window to be shown as well.
    const QByteArray automatic = "[Save]\nMethod=auto\nMode=bmp\nPath=" + QFile::encodeName(folder) + "\n";
    const QRect window(10, 20, 30, 40);
    // The drag below leaves this inside the rubber band's margin.
    const QRect region(102, 52, 196, 146);
    // One row: the settings written, the hotkey whose behaviour the command must match, the
    // command's words, and what a run must leave: a copy on the clipboard, one saved file, the
    // window no longer minimised, and the editor opened on the region.
    struct Case {
        const char* what;
        QByteArray config;
        Qt::Key key;
        std::vector<std::string> words;
        bool copied, saved, forward, marked;
    };
    // F10, F11 and F12 start full-screen, window and region captures; the shot each run is
    // compared with is chosen by key further down.
    const Case cases[] = {
        {"manual saving: shown and brought forward",
         "",
         Qt::Key_F10,
         {"capture", "full"},
         false,
         false,
         true,
         false},
        {"every capture copied",
         "[Advanced]\nCopyToClipboard=1\n",
         Qt::Key_F11,
         {"capture", "window"},
         true,
         false,
         true,
         false},
        {"saved at once, the window left down",
         automatic,
         Qt::Key_F10,
         {"capture", "full"},
         false,
         true,
         false,
         false},
        {"saved at once, the window asked for",
         automatic + "[Hotkey]\nShowCaptureWindow=1\n",
         Qt::Key_F11,
         {"capture", "window"},
         false,
         true,
         true,
         false},
        {"a region marked first",
         "[Advanced]\nAnnotateAfterRegion=1\n",
         Qt::Key_F12,
         {"capture", "region"},
         false,
         false,
         true,
         true},
    };
    start();
    m_screen->activeWindow = window;
    // What one run leaves behind, taken right after it so that the key's run and the command's run
    // can be compared.
    struct Seen {
        QImage viewer;
        QImage clipboard;
        QStringList saved;
        bool forward = false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeConfig(c.config);
        // Filled by the key's run, which comes first, and compared against by the command's run.
        std::optional<Seen> byKey;
        for (const bool fromCommand : {false, true}) {
            SCOPED_TRACE(fromCommand ? "command" : "key");
            // Every run starts with an empty folder, so the file count checked below belongs to
            // that run alone.
            for (const QString& name : QDir(folder).entryList(QDir::Files)) {
                QFile::remove(QDir(folder).filePath(name));
            }
            // A cleared clipboard holds a null image, so a non-null one means this run copied.
            QGuiApplication::clipboard()->clear();
            givePicture(2, 2);
            // Minimised first, so a window that is not minimised afterwards is one the run brought
            // forward.
            m_window->setWindowState(Qt::WindowMinimized);
            // The editor is expected to open only in the marking case; there the script adds a 5 x
            // 5 box at the corner, and script.opened records whether it opened at all.
            const EditorScript script(
                [](EditorWindow& editor) { editor.scene().addMark(solidBox(QRect(0, 0, 5, 5))); });
            std::optional<InstanceAnswer> answer;
            if (fromCommand) {
                // The command is started but not waited for here: in the region case its answer
                // only arrives after the drag below.
                const ParsedCommandLine parsed = parseCommandLine(c.words);
                ASSERT_TRUE(parsed.request);
                m_window->commands().run(*parsed.request,
                                         [&answer](const InstanceAnswer& given) { answer = given; });
            } else {
                ASSERT_TRUE(m_hotkeys.press(c.key));
            }
            // Key and command alike must first show the region overlay, and both then get the same
            // drag.
            if (c.key == Qt::Key_F12) {
                ASSERT_TRUE(
                    QTest::qWaitFor([this] { return overlay() != nullptr && overlay()->isVisible(); }));
                QWidget* board = &overlay()->board();
                QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
                QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
            }
            if (fromCommand) {
                ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }, 10000));
                EXPECT_EQ(answer->exitCode, 0) << answer->error;
                EXPECT_EQ(!answer->output.empty(), c.saved) << "the saved file is printed";
            }
            EXPECT_EQ(script.opened, c.marked);
            // copy() detaches the board's image, so the next run cannot change what is kept;
            // forward is read as the window not being minimised.
            const Seen seen{m_window->board().content().copy(), QGuiApplication::clipboard()->image(),
                            QDir(folder).entryList(QDir::Files), !m_window->isMinimized()};
            // F10 compares with the whole fake screen, F11 with the active window's rectangle, and
            // anything else, here F12, with the dragged region.
            QImage shot = fakeScreen().copy(c.key == Qt::Key_F10   ? QRect(QPoint(0, 0), fakeScreen().size())
                                            : c.key == Qt::Key_F11 ? window
                                                                   : region);
            // (2, 2) lies in the 5 x 5 mark, so it has the mark's green; (100, 100) lies outside
            // it and still matches the region. From then on the marked picture is what the
            // clipboard and the file must hold.
            if (c.marked) {
                EXPECT_EQ(seen.viewer.pixel(2, 2), qRgb(0, 200, 0)) << "the marked picture goes on";
                EXPECT_EQ(seen.viewer.pixel(100, 100), shot.pixel(100, 100));
                shot = seen.viewer;
            }
            EXPECT_TRUE(samePixels(seen.viewer, shot));
            EXPECT_EQ(!seen.clipboard.isNull(), c.copied);
            if (c.copied) {
                EXPECT_TRUE(samePixels(seen.clipboard, shot));
            }
            // An ASSERT, so seen.saved[0] below is read only when there is exactly one file.
            ASSERT_EQ(seen.saved.size(), c.saved ? 1 : 0);
            if (c.saved) {
                EXPECT_TRUE(samePixels(QImage(QDir(folder).filePath(seen.saved[0])), shot));
            }
            EXPECT_EQ(seen.forward, c.forward);
            // The key's run, which comes first, is kept; the command's run must show the very same
            // picture.
            if (!byKey) {
                byKey = seen;
            } else {
                EXPECT_TRUE(samePixels(seen.viewer, byKey->viewer)) << "the command's picture is the key's";
            }
        }
    }
}

TEST_F(CommandRunnerTest, ACaptureFromTheKeysDuringACommandsDelayIsNotTheCommands) {
    start();
    const QString path = m_dir.filePath(QStringLiteral("later.png"));
    std::optional<InstanceAnswer> answer;
    const ParsedCommandLine parsed =
        parseCommandLine({"capture", "full", "-d", "1", "-o", path.toStdString()});
    ASSERT_TRUE(parsed.request);
    // run returns at once, while the delay is still running; the answer comes later through the
    // callback.
    m_window->commands().run(*parsed.request, [&answer](const InstanceAnswer& given) { answer = given; });
    // While the command waits: a region from the keys, cancelled, and a
    // window capture into the viewer.
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F12));
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_Escape));
    // An 8 x 8 active window, captured into the viewer by the next line while the command is still
    // waiting.
    m_screen->activeWindow = QRect(0, 0, 8, 8);
    m_window->run(Command::CaptureActiveWindow);
    EXPECT_FALSE(answer) << "the command is still waiting";
    // The capture taken during the wait has already reached the viewer.
    EXPECT_EQ(m_window->board().size(), QSize(8, 8));

    // Waited for with events running, so the delay can end and the command can finish.
    ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer->exitCode, 0) << answer->error;
    // The file holds the whole screen, the command's own capture, and not the window taken in the
    // meantime.
    EXPECT_TRUE(samePixels(QImage(path), fakeScreen()));
    EXPECT_EQ(m_window->board().size(), QSize(8, 8)) << "the command's picture went to its file only";
}

// Standard error pointed at `target` for as long as it lives.
class StandardErrorTo {
  public:
    // dup keeps a second descriptor for the old standard error in m_saved, then dup2 points
    // descriptor 2 at target.
    explicit StandardErrorTo(int target) : m_saved(::dup(STDERR_FILENO)) { ::dup2(target, STDERR_FILENO); }
    // Puts the saved descriptor back on 2 and closes the duplicate, so standard error is as it was
    // once the object goes out of scope.
    ~StandardErrorTo() {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    // No copies: two objects would restore and close the same saved descriptor twice.
    StandardErrorTo(const StandardErrorTo&) = delete;
    StandardErrorTo& operator=(const StandardErrorTo&) = delete;

  private:
    // A duplicate of standard error as it was before the redirect.
    int m_saved;
};

// A key bound in the desktop starts the command in a process whose standard
// error nobody reads: its failure is a notification too. In a terminal the
// message there is enough.
TEST_F(CommandRunnerTest, AFailedCaptureNobodyCanReadIsAlsoANotification) {
    // posix_openpt opens the master side of a new pseudo-terminal; O_NOCTTY keeps it from becoming
    // this process's controlling terminal.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // grantpt and unlockpt must both succeed before the other side, named by ptsname, can be
    // opened.
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // This side is a terminal device, which is where standard error points when the command runs
    // in a terminal.
    const int terminalSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalSide, 0);
    const QString log = m_dir.filePath(QStringLiteral("stderr.txt"));
    // A regular file as standard error: the case in which the test expects a notification as well.
    const int file = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ToolkitClipboard clipboard;
    // The context's screen factory builds a screen that refuses depth 8, so the full-screen
    // capture fails; the notification's text is checked below.
    const AppContext context{placesBeside(m_dir.path()),
                             &m_dialogs,
                             [] {
                                 auto screen = std::make_unique<FakeScreenSource>(patternedScreen());
                                 screen->refuseDepth(8);
                                 return screen;
                             },
                             &m_hotkeys,
                             &m_notifier,
                             &m_launcher,
                             &clipboard,
                             {}};
    const ParsedCommandLine parsed =
        parseCommandLine({"capture", "full", "-o", m_dir.filePath(QStringLiteral("x.png")).toStdString()});
    ASSERT_TRUE(parsed.request);
    // The terminal side first, expecting no notification, then the file, expecting exactly one.
    for (const auto& [target, told] : {std::pair{terminalSide, false}, {file, true}}) {
        SCOPED_TRACE(told ? "a file" : "a terminal");
        m_notifier.notes.clear();
        // A fresh SingleInstance with an empty name for each run.
        SingleInstance unguarded{QString()};
        int exitCode = 0;
        {
            // The braces end the redirect before the checks, so anything printed afterwards
            // reaches the real standard error.
            const StandardErrorTo redirected(target);
            // runCommandHere carries the command out in this process and returns its exit code
            // instead of sending an answer.
            exitCode = runCommandHere(*parsed.request, context, unguarded);
        }
        EXPECT_EQ(exitCode, kExitFailed);
        // An ASSERT, so notes[0] is read only when that one notification exists.
        ASSERT_EQ(m_notifier.notes.size(), told ? 1u : 0u);
        if (told) {
            EXPECT_TRUE(m_notifier.notes[0].second.contains(QStringLiteral("颜色深度")))
                << m_notifier.notes[0].second.toStdString();
        }
    }
    ::close(file);
    ::close(terminalSide);
    ::close(terminal);
}

// A key bound in the desktop hands its command to the running instance; a
// capture that fails there is a notification too, as in a process of its own.
TEST_F(CommandRunnerTest, AFailedCaptureHandedToTheInstanceIsAlsoANotification) {
    start();
    const QString path = m_dir.filePath(QStringLiteral("socket"));
    // Nothing is running at this path yet, so this object must not hand over; it then serves the
    // path itself through serveCommands.
    SingleInstance socket(path);
    ASSERT_FALSE(socket.handOverToRunning());
    // Passing the notifier is what lets a failure here become a notification; the unknown-words
    // test below passes none.
    serveCommands(socket, m_window->commands(), &m_notifier);
    // A file under a folder that does not exist, so writing it fails.
    const std::string unwritable = m_dir.filePath(QStringLiteral("no-such-folder/x.png")).toStdString();
    // The failing output first, then one that can be written and must give no notification.
    for (const auto& [words, failed] :
         {std::pair{std::vector<std::string>{"capture", "full", "-o", unwritable}, true},
          {std::vector<std::string>{"capture", "full", "-o",
                                    m_dir.filePath(QStringLiteral("ok.png")).toStdString()},
           false}}) {
        SCOPED_TRACE(words.back());
        m_notifier.notes.clear();
        // askInstance blocks until its answer comes, and the answer needs this process's event
        // loop, so a child process asks while the parent keeps processing events.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The answer's exit code becomes the child's exit status through _exit, or 99 when
            // there is no answer; _exit skips the destructors the child copied from the parent.
            const std::optional<InstanceAnswer> answer =
                askInstance(path.toStdString(), InstanceRequest{words});
            ::_exit(answer ? answer->exitCode : 99);
        }
        int status = 0;
        // waitpid with WNOHANG is polled inside qWaitFor, so the parent serves the request while
        // it waits for the child.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
        // WEXITSTATUS reads back the code the child passed to _exit.
        EXPECT_EQ(WEXITSTATUS(status), failed ? kExitFailed : kExitDone);
        ASSERT_EQ(m_notifier.notes.size(), failed ? 1u : 0u);
        if (failed) {
            EXPECT_EQ(m_notifier.notes[0].first, QStringLiteral("截图没有完成"));
            EXPECT_FALSE(m_notifier.notes[0].second.isEmpty());
        }
    }
}

// A newer Pixvane's command reaching this instance: answered with an error,
// never guessed at.
TEST_F(CommandRunnerTest, WordsTheInstanceDoesNotKnowAreAnsweredWithAnError) {
    start();
    const QString path = m_dir.filePath(QStringLiteral("socket"));
    SingleInstance socket(path);
    ASSERT_FALSE(socket.handOverToRunning());
    // Served without a notifier.
    serveCommands(socket, m_window->commands());
    const QImage before = m_window->board().content().copy();
    // The child reports two values, its exit code and whether the error names the words as
    // unknown; an exit status cannot carry both, so they go through a pipe.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::optional<InstanceAnswer> answer =
            askInstance(path.toStdString(), InstanceRequest{{"capture", "full", "--annotate"}});
        // No answer at all is reported as -1, which fails the exit-code check.
        const int code = answer ? answer->exitCode : -1;
        const bool told = answer && answer->error.find("不认识") != std::string::npos;
        const int report[2] = {code, told ? 1 : 0};
        (void)!::write(pipeEnds[1], report, sizeof report);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
    int report[2] = {-1, 0};
    // The child has already exited, so the whole report is in the pipe and a single read must
    // return all of it.
    ASSERT_EQ(::read(pipeEnds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_EQ(report[0], kExitFailed);
    EXPECT_EQ(report[1], 1) << "the error says the command is not known";
    // The board still matches the copy taken before the request.
    EXPECT_TRUE(samePixels(m_window->board().content(), before)) << "and nothing was captured";
}

}  // namespace
}  // namespace pixvane
