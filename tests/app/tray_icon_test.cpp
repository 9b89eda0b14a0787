// The tray icon offscreen: its menu reaches the window's commands, it
// blinks with the recording, and where it shows, a recording hides the
// window rather than minimising it.
#include "app/tray_icon.h"

#include "app/recording_control.h"
#include "main_window_fixture.h"
#include "support/same_pixels.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace pixvane {
namespace {

// Exercises the tray icon offscreen, against the MainWindowTest fixture's window. Menu actions are
// looked up with findChild by their text, so each action's object name must match that text. They
// are triggered directly, and the results are read back from the window, the board and the
// RecordingControl. start() builds the window from the fixture's fields; tests that change those
// fields reset m_window first. Each recording writes to one path under m_dir and is followed by
// waitForTheFile, so that no writer is still busy when the next step begins.
class TrayTest : public MainWindowTest {
  protected:
    TrayIcon& tray() const { return m_window->tray(); }
    RecordingControl& recording() const { return m_window->recording(); }
    QAction* item(const char* text) const {
        return tray().menu().findChild<QAction*>(QString::fromUtf8(text));
    }
    // Separators are skipped, so the comparison covers only which item texts appear and in what
    // order.
    QStringList items() const {
        QStringList texts;
        for (const QAction* action : tray().menu().actions()) {
            if (!action->isSeparator()) {
                texts << action->text();
            }
        }
        return texts;
    }
    QString recordingPath() const { return m_dir.filePath(QStringLiteral("录象文件/tray.exe")); }
    bool waitForTheFile() const {
        // Waits up to 10 s for the recording writer to become idle.
        return QTest::qWaitFor([&] { return !recording().isBusy(); }, 10000) &&
               QTest::qWaitFor([] { return true; });
    }
};

TEST_F(TrayTest, AWindowCaptureIsOfferedWhereTheDesktopTellsTheWindow) {
    const QStringList withWindow{QStringLiteral("全屏截图"), QStringLiteral("窗口截图"),
                                 QStringLiteral("选取截图"), QStringLiteral("开始录象"),
                                 QStringLiteral("终止录象"), QStringLiteral("显示主窗口"),
                                 QStringLiteral("退出程序")};
    QStringList withoutWindow = withWindow;
    withoutWindow.removeAll(QStringLiteral("窗口截图"));
    // A table pairing each window-capture ability with the menu expected for it; only None drops
    // the window-capture item.
    const struct {
        DesktopAbilities::WindowCapture window;
        QStringList items;
    } cases[] = {
        {DesktopAbilities::WindowCapture::Active, withWindow},
        {DesktopAbilities::WindowCapture::PickedByUser, withWindow},
        {DesktopAbilities::WindowCapture::None, withoutWindow},
    };
    for (const auto& c : cases) {
        // The enum's number appears in any failure message, so a failure shows which case it came
        // from.
        SCOPED_TRACE(static_cast<int>(c.window));
        // Each case builds a new window after setting the ability, so the menu it checks is built
        // from that ability alone.
        m_window.reset();
        m_screen = nullptr;
        m_abilities.window = c.window;
        start();
        EXPECT_EQ(items(), c.items);
    }
}

TEST_F(TrayTest, ItsItemsAreTheWindowsCommandsAndItBlinksWhileRecording) {
    start();
    item("全屏截图")->trigger();
    // The full-screen item must fill the board with the fake screen's pixels.
    EXPECT_TRUE(samePixels(m_window->board().content(), fakeScreen()));

    EXPECT_TRUE(item("开始录象")->isEnabled());
    EXPECT_FALSE(item("终止录象")->isEnabled()) << "nothing to stop";
    m_dialogs.chooseFile(recordingPath());
    item("开始录象")->trigger();
    ASSERT_TRUE(recording().isRecording());
    EXPECT_FALSE(item("开始录象")->isEnabled());
    EXPECT_TRUE(item("终止录象")->isEnabled());
    // In step with the window's icon, on its clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray().isShowingRecordingIcon(); }, 2000)) << "no blink";
    EXPECT_TRUE(recording().isShowingRecordingIcon());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray().isShowingRecordingIcon(); }, 2000)) << "no blink back";
    EXPECT_FALSE(recording().isShowingRecordingIcon());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray().isShowingRecordingIcon(); }, 2000));

    item("终止录象")->trigger();
    // The stop is checked right after the trigger, with no wait, so it must take effect
    // synchronously.
    EXPECT_FALSE(recording().isRecording());
    EXPECT_FALSE(tray().isShowingRecordingIcon()) << "the stop leaves the recording icon";
    EXPECT_TRUE(item("开始录象")->isEnabled());
    EXPECT_FALSE(item("终止录象")->isEnabled());
    EXPECT_TRUE(waitForTheFile());
}

TEST_F(TrayTest, ReachedFromTheTrayTheWindowIsHiddenForARecordingAndComesBack) {
    start();
    // Makes the recording see the tray as shown, which is the case where a start hides the window
    // instead of minimising it.
    recording().setTrayShown([] { return true; });

    // Stopped by the key: the window comes back where a stop leaves it.
    m_dialogs.chooseFile(recordingPath());
    m_window->run(Command::StartRecording);
    ASSERT_TRUE(recording().isRecording());
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized()) << "hidden, not minimised";
    // press returns false when no handler is bound to F5, which would make the later checks
    // meaningless.
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F5));
    EXPECT_FALSE(recording().isRecording());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->isMinimized());
    ASSERT_TRUE(waitForTheFile());

    // A click on the icon ends the recording and brings the window forward.
    m_window->setWindowState(Qt::WindowNoState);
    m_dialogs.chooseFile(recordingPath());
    m_window->run(Command::StartRecording);
    ASSERT_FALSE(m_window->isVisible());
    // Stands in for a click on the tray icon.
    tray().activate();
    EXPECT_FALSE(recording().isRecording());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());
    ASSERT_TRUE(waitForTheFile());

    // Brought back by anything else (a capture shown in the viewer), the
    // window stays as it was brought: its activation ends the recording.
    m_dialogs.chooseFile(recordingPath());
    m_window->run(Command::StartRecording);
    ASSERT_FALSE(m_window->isVisible());
    // The active window is cleared first, so that setting it below is a real change and delivers
    // an activation.
    QApplication::setActiveWindow(nullptr);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    // The stop caused by activation arrives through events, so it is waited for rather than
    // checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording().isRecording(); }, 2000));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized()) << "put down again by the stop";
    ASSERT_TRUE(waitForTheFile());

    // A recording that cannot start leaves the window as it was.
    QSignalSpy ended(&recording(), &RecordingControl::recordingEnded);
    // The folder does not exist, so the start fails. The test expects recordingEnded to be emitted
    // anyway, and an error dialog to be the last dialog call.
    m_dialogs.chooseFile(m_dir.filePath(QStringLiteral("no/such/folder/x.exe")));
    m_window->run(Command::StartRecording);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());
    EXPECT_EQ(m_dialogs.calls.back().kind, ScriptedDialogs::Kind::Error);
}

}  // namespace
}  // namespace pixvane
