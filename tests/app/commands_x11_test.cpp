// Every menu item and toolbar button of the main window, through the real
// window on the X server with a window manager, each with its visible
// outcome: a capture in the viewer, a file written, a recording made and
// played, a dialog opened.
#include "app/about_window.h"
#include "app/main_window.h"
#include "app/recording_control.h"
#include "capture/region_overlay.h"
#include "capture/screen_capture.h"
#include "options/options_dialog.h"
#include "platform/process_launcher.h"
#include "processor/windows/processor_window.h"
#include "support/fake_desktop.h"
#include "support/modal_window.h"
#include "support/same_pixels.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"
#include "widgets/drawing_board.h"
#include "x11/global_hotkeys.h"
#include "x11/xcb_screen_source.h"
#include "x11_main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pixvane {
namespace {

using namespace testing_x11;

// Fixture for the main-window command tests: SetUp starts an xlogo window under a known class name
// as a capture target, builds the X11 main window, links the player next to it and shows the
// window. TearDown destroys the window before it kills xlogo.
class CommandsOnX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        // Another program's window, for the window captures.
        m_other.start(QStringLiteral("xlogo"),
                      {QStringLiteral("-geometry"), QStringLiteral("300x200+900+400"),
                       QStringLiteral("-name"), QStringLiteral("pixvane-commands-other")});
        // Every later step depends on xlogo running, so a failed start stops the test here.
        ASSERT_TRUE(m_other.waitForStarted());
        // The search prints one window id per line, and empty output means xlogo is not mapped
        // yet. The main window is built only after this, so window captures always have another
        // program's window on the screen.
        ASSERT_TRUE(waitUntil(
            [] {
                return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--classname"), QStringLiteral("pixvane-commands-other")})
                            .isEmpty();
            },
            10000));
        m_app = std::make_unique<X11MainWindow>();
        // Recordings are played by the player beside the program.
        ASSERT_TRUE(QFile::link(
            QFileInfo(QStringLiteral(PIXVANE_EXECUTABLE)).dir().filePath(QStringLiteral("pixvane-player")),
            m_app->programDir.filePath(QStringLiteral("pixvane-player"))));
        ASSERT_TRUE(m_app->show());
    }

    // findChild matches the objectName, so each action is looked up by its object name, not by its
    // shown text. A missing action is reported with the text it was asked for.
    QAction& menuItem(const char* text) {
        auto* action = m_app->window.menuBar()->findChild<QAction*>(QString::fromUtf8(text));
        EXPECT_NE(action, nullptr) << text;
        return *action;
    }
    // Clicks toolbar position `index` or triggers the menu item `text`.
    void run(int index, const char* text) {
        // When a menu text is given, it wins and the index is ignored, which is why the menu
        // routes pass -1.
        if (text != nullptr) {
            menuItem(text).trigger();
        } else {
            m_app->window.onToolbarClick(index);
        }
    }
    // A 2x2 blank board lets a later check pass only once a capture has replaced it: 1920x1080 for
    // full screen, or any width above 2 for a window.
    void emptyViewer() {
        m_app->window.board().setPixelSize(QSize(2, 2));
        m_app->window.board().clear();
    }
    bool viewerShows(QSize size) {
        // The window must also be back from being minimized, so this waits for the capture to
        // finish, not only for the board to resize.
        return waitUntil([&] { return m_app->window.board().size() == size && !m_app->window.isMinimized(); },
                         10000);
    }

    void TearDown() override {
        // The window goes first, so it shuts down while xlogo is still there.
        m_app.reset();
        m_other.kill();
        m_other.waitForFinished();
    }

    QProcess m_other;
    std::unique_ptr<X11MainWindow> m_app;
};

TEST_F(CommandsOnX11, EveryCommandDoesWhatItsMenuItemAndButtonSay) {
    // Each command by its menu item and by its toolbar button.
    struct Route {
        const char* menu;  // nullptr: the toolbar
        int toolbar;
    };

    // Full screen through the menu, then through toolbar position 3.
    for (const Route r : {Route{"全屏截图", -1}, Route{nullptr, 3}}) {
        SCOPED_TRACE(r.menu ? "menu full screen" : "toolbar full screen");
        emptyViewer();
        run(r.toolbar, r.menu);
        // The expected size ties this test to a 1920x1080 display.
        EXPECT_TRUE(viewerShows(QSize(1920, 1080)));
    }
    for (const Route r : {Route{"窗口截图", -1}, Route{nullptr, 4}}) {
        SCOPED_TRACE(r.menu ? "menu window" : "toolbar window");
        emptyViewer();
        run(r.toolbar, r.menu);
        // The window's size is not known ahead, so any width past the 2-pixel placeholder counts
        // as a capture.
        EXPECT_TRUE(waitUntil(
            [&] { return m_app->window.board().width() > 2 && !m_app->window.isMinimized(); }, 10000));
    }
    for (const Route r : {Route{"选取截图", -1}, Route{nullptr, 5}}) {
        SCOPED_TRACE(r.menu ? "menu region" : "toolbar region");
        // The viewer is not emptied here, because a region capture is only opened and then
        // cancelled.
        run(r.toolbar, r.menu);
        EXPECT_TRUE(waitUntil(
            [&] {
                return m_app->window.capture().overlay() != nullptr &&
                       m_app->window.capture().overlay()->isVisible();
            },
            10000))
            << "no frozen screen to drag on";
        // Escape is sent as a real key on the X server. The next wait accepts either a destroyed
        // overlay or a hidden one.
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(waitUntil([&] {
            return m_app->window.capture().overlay() == nullptr ||
                   !m_app->window.capture().overlay()->isVisible();
        }));
    }

    // A picture to save, clear and edit.
    emptyViewer();
    // One full-screen capture gives the save, processor and clear steps below a known 1920x1080
    // picture.
    m_app->window.onToolbarClick(3);
    ASSERT_TRUE(viewerShows(QSize(1920, 1080)));
    for (const Route r : {Route{"保存图片", -1}, Route{nullptr, 7}}) {
        SCOPED_TRACE(r.menu ? "menu save" : "toolbar save");
        const QString path =
            m_app->programDir.filePath(r.menu ? QStringLiteral("menu.png") : QStringLiteral("toolbar.png"));
        // The scripted dialogs hand back this path when the program asks for a file. QImageReader
        // reads only the header, which must report the captured size.
        m_app->dialogs.chooseFile(path);
        run(r.toolbar, r.menu);
        EXPECT_EQ(QImageReader(path).size(), QSize(1920, 1080));
    }
    for (const Route r : {Route{"图片处理", -1}, Route{nullptr, 10}}) {
        SCOPED_TRACE(r.menu ? "menu processor" : "toolbar processor");
        bool opened = false;
        whenModalOpens<ProcessorWindow>(&m_app->window, [&](ProcessorWindow& p) {
            // The flag is read right after run returns, so the callback must already have seen the
            // dialog by then. The parent and the board size show that it opened on the current
            // picture.
            opened = p.parentWidget() == &m_app->window && p.board().size() == QSize(1920, 1080);
        });
        run(r.toolbar, r.menu);
        EXPECT_TRUE(opened);
    }
    for (const Route r : {Route{"保存选项", -1}, Route{nullptr, 12}}) {
        SCOPED_TRACE(r.menu ? "menu options" : "toolbar options");
        bool opened = false;
        whenModalOpens<OptionsDialog>(&m_app->window,
                                      [&](OptionsDialog& o) { opened = o.parentWidget() == &m_app->window; });
        run(r.toolbar, r.menu);
        EXPECT_TRUE(opened);
    }
    for (const Route r : {Route{"关于", -1}, Route{nullptr, 14}}) {
        SCOPED_TRACE(r.menu ? "menu about" : "toolbar about");
        bool opened = false;
        whenModalOpens<AboutWindow>(&m_app->window,
                                    [&](AboutWindow& a) { opened = a.parentWidget() == nullptr; });
        run(r.toolbar, r.menu);
        EXPECT_TRUE(opened);
    }
    for (const Route r : {Route{"清除图片", -1}, Route{nullptr, 8}}) {
        SCOPED_TRACE(r.menu ? "menu clear" : "toolbar clear");
        // The first clear empties the board, so the second route takes a new capture before
        // clearing.
        if (!holdsPicture(m_app->window.board())) {
            m_app->window.onToolbarClick(3);
            ASSERT_TRUE(viewerShows(QSize(1920, 1080)));
        }
        // The queued true answers the confirmation question. calls.back() holds the text of the
        // last question asked.
        m_app->dialogs.questionAnswers.push_back(true);
        run(r.toolbar, r.menu);
        EXPECT_FALSE(holdsPicture(m_app->window.board()));
        EXPECT_EQ(m_app->dialogs.calls.back().text, QStringLiteral("确定要清除当前的图片吗？"));
    }

    // A recording started from each, stopped with F5, then played.
    for (const Route r : {Route{"开始录象", -1}, Route{nullptr, 0}}) {
        SCOPED_TRACE(r.menu ? "menu recording" : "toolbar recording");
        const QString name = r.menu ? QStringLiteral("menu") : QStringLiteral("toolbar");
        // Both recordings go under a folder in programDir, and the play loop opens them again by
        // the same names.
        const QString path = m_app->programDir.filePath(QStringLiteral("录象文件/%1.exe").arg(name));
        // The spy exists before the recording starts, so it catches recordingEnded when F5 stops
        // it.
        QSignalSpy ended(&m_app->window.recording(), &RecordingControl::recordingEnded);
        m_app->dialogs.chooseFile(path);
        run(r.toolbar, r.menu);
        ASSERT_TRUE(m_app->window.recording().isRecording());
        // The window minimizes while it records. The program is given 300 ms of recording before
        // F5 is pressed on the X server.
        ASSERT_TRUE(waitUntil([&] { return m_app->window.isMinimized(); }));
        QTest::qWait(300);
        xdotool({QStringLiteral("key"), QStringLiteral("F5")});
        ASSERT_TRUE(ended.wait(15000));
        // The recording written to the chosen path must carry the executable permission.
        EXPECT_TRUE(QFileInfo(path).isExecutable());
    }
    for (const Route r : {Route{"播放录象", -1}, Route{nullptr, 1}}) {
        SCOPED_TRACE(r.menu ? "menu play" : "toolbar play");
        const QString name = r.menu ? QStringLiteral("menu") : QStringLiteral("toolbar");
        m_app->dialogs.chooseFile(m_app->programDir.filePath(QStringLiteral("录象文件/%1.exe").arg(name)));
        run(r.toolbar, r.menu);
        QString player;
        EXPECT_TRUE(waitUntil(
            [&] {
                // The anchored title pattern matches only a window titled exactly with the
                // recording's file name, and it may return several ids.
                player = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^%1\\.exe$").arg(name)});
                return !player.isEmpty();
            },
            15000))
            << "the player did not open";
        // Every matching player window is killed so none of them outlives the test.
        for (const QString& id : player.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            xdotool({QStringLiteral("windowkill"), id});
        }
    }
}

// Exiting ends the program's event loop (for good: each way out has a test,
// and so a process, of its own) and gives the hotkeys back at once.
int exitCodeOf(const std::function<void()>& exit) {
    // The zero-delay timer runs the exit command only after exec has started the loop. exec then
    // returns the code the loop was told to exit with.
    QEventLoop loop;
    QTimer::singleShot(0, exit);
    return loop.exec();
}

// Opens the menu with real mouse clicks, then starts a region capture from it. The frozen picture
// where the menu was must match the screen after the menu is gone.
TEST_F(CommandsOnX11, ARegionCaptureChosenFromTheMenuFreezesTheScreenWithoutTheMenu) {
    QMenuBar* bar = m_app->window.menuBar();
    auto* menu = bar->findChild<QMenu*>(QStringLiteral("捕获操作"));
    ASSERT_NE(menu, nullptr);
    const auto clickAt = [](QPoint at) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                 QString::number(at.y())});
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    };
    // With the mouse, as a user does: the menu drops down over the window.
    clickAt(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center()));
    // The menu's geometry is read only once it is visible, and 200 ms more lets it settle in
    // place.
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QTest::qWait(200);
    // The menu's screen rectangle is recorded while it is open, for later comparison.
    const QRect menuArea(menu->mapToGlobal(QPoint(0, 0)), menu->size());
    clickAt(menu->mapToGlobal(menu->actionGeometry(&menuItem("选取截图")).center()));
    ASSERT_TRUE(waitUntil([&] {
        return m_app->window.capture().overlay() != nullptr && m_app->window.capture().overlay()->isVisible();
    }));
    // Copying menuArea from the overlay's content takes its pixels as screen coordinates.
    const QImage frozen = m_app->window.capture().overlay()->board().content().copy(menuArea);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return m_app->window.capture().overlay() == nullptr; }));
    // The extra 300 ms gives the screen time to repaint after the overlay closes, before the root
    // window is dumped.
    QTest::qWait(300);
    // Where the menu was, the frozen screen shows what is there without it:
    // the main window, which stays on the screen.
    EXPECT_TRUE(samePixels(frozen, rootDump().copy(menuArea).convertToFormat(frozen.format())));
}

TEST_F(CommandsOnX11, ExitFromTheMenuEndsTheProgram) {
    // Exit code 0 means a normal end. A fresh GlobalHotkeys that gets F10 (a nonzero result) shows
    // the key is free right after exit.
    EXPECT_EQ(exitCodeOf([this] { menuItem("退出程序").trigger(); }), 0);
    GlobalHotkeys other;
    EXPECT_NE(other.registerHotkey(Qt::Key_F10), 0);
}

TEST_F(CommandsOnX11, ExitFromTheToolbarEndsTheProgram) {
    // Toolbar position 15 is the exit button. The same hotkey check follows.
    EXPECT_EQ(exitCodeOf([this] { m_app->window.onToolbarClick(15); }), 0);
    GlobalHotkeys other;
    EXPECT_NE(other.registerHotkey(Qt::Key_F10), 0);
}

}  // namespace
}  // namespace pixvane
