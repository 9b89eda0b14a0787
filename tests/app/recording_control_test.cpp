// Recording from the main window, offscreen, with a picture for a screen: the
// dialog, the blinking icon, every way to stop, and the finished file.
#include "app/recording_control.h"

#include "app/busy_window.h"
#include "main_window_fixture.h"
#include "recording/format/recording_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace pixvane {
namespace {

// Counts the grabs of the recorder's screens; the fixture hands m_recorderGrab only to screens
// made after the main window's, so the count shows the capture thread's progress.
class RecordingTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_recorderGrab = [this] { ++m_grabs; };
    }
    // Until the capture thread has finished a pass and begun the next one.
    bool waitForAPass() {
        const int before = m_grabs.load();
        return QTest::qWaitFor([&] { return m_grabs.load() >= before + 2; }, 10000);
    }
    // Atomic because the capture thread increments it while the test thread reads it.
    std::atomic<int> m_grabs{0};
    QString recordingPath() const { return m_dir.filePath(QStringLiteral("录象文件/test.exe")); }
    RecordingControl& recording() const { return m_window->recording(); }
    // The scripted dialog answers the save request with recordingPath, so run starts a real
    // recording into the test folder.
    void startRecording() {
        m_dialogs.chooseFile(recordingPath());
        m_window->run(Command::StartRecording);
        ASSERT_TRUE(recording().isRecording());
    }
    bool waitForTheFile() {
        return QTest::qWaitFor([&] { return !recording().isBusy(); }, 10000) &&
               QTest::qWaitFor([] { return true; });
    }
    // The finished file, replayed to its last frame, as the player would show it.
    QImage lastFrame() const {
        QFile file(recordingPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        RecordingReader reader;
        const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                 static_cast<std::size_t>(bytes.size()));
        // An unreadable file gives a null image, which then fails the comparison with the screen.
        if (reader.open(data) != ReadError::None) {
            return {};
        }
        while (reader.nextRecord()) {
        }
        QImage frame(reader.width(), reader.height(), QImage::Format_RGB32);
        const std::span<const std::uint8_t> pixels = reader.pixels();
        for (int y = 0; y < reader.height(); ++y) {
            // The reader's rows are bottom-up blue, green, red, so picture row y is read from
            // buffer row height-1-y with its bytes reversed into qRgb.
            const std::uint8_t* row =
                pixels.data() + static_cast<std::size_t>(reader.height() - 1 - y) * reader.width() * 3;
            for (int x = 0; x < reader.width(); ++x) {
                frame.setPixel(x, y, qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]));
            }
        }
        return frame;
    }
};

TEST_F(RecordingTest, TheDialogAsksForAnExeInTheRecordingsFolderAndCancelChangesNothing) {
    start();
    // The recordings folder is removed first to show that the command makes it again before the
    // dialog opens.
    ASSERT_TRUE(QDir(m_dir.filePath(QStringLiteral("录象文件"))).removeRecursively());
    m_window->run(Command::StartRecording);
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    const FileDialogRequest& request = m_dialogs.calls[0].request;
    EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::SaveFile);
    EXPECT_EQ(request.title, QStringLiteral("请输入文件名"));
    EXPECT_EQ(request.defaultName, QStringLiteral("未命名"));
    EXPECT_EQ(request.folder, m_dir.filePath(QStringLiteral("录象文件")));
    EXPECT_TRUE(QDir(request.folder).exists()) << "made again before the dialog";
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].label, QStringLiteral("录像文件(*.exe)"));
    EXPECT_EQ(request.filters[0].pattern, QStringLiteral("*.exe"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("exe"));
    // No file was scripted, so the dialog ends without one and no recording, minimising or
    // blinking starts.
    EXPECT_FALSE(recording().isRecording());
    EXPECT_FALSE(recording().isBusy());
    EXPECT_FALSE(m_window->isMinimized());
    EXPECT_FALSE(recording().blinkTimer().isActive());
}

TEST_F(RecordingTest, ARecordingBlinksStopsOnceAndLeavesAFileThatPlays) {
    start();
    QSignalSpy ended(&recording(), &RecordingControl::recordingEnded);
    startRecording();
    EXPECT_TRUE(m_window->isMinimized());
    EXPECT_TRUE(recording().blinkTimer().isActive());
    EXPECT_EQ(recording().blinkTimer().interval(), 500);
    EXPECT_EQ(recording().blinkTimer().objectName(), QStringLiteral("时钟1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording().isShowingRecordingIcon(); }, 2000)) << "no blink";

    // F5 while the recording icon shows: the default icon comes back.
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F5));
    EXPECT_FALSE(recording().isRecording());
    EXPECT_FALSE(recording().isShowingRecordingIcon());
    EXPECT_FALSE(recording().blinkTimer().isActive());
    EXPECT_TRUE(m_window->isMinimized()) << "a stop does not bring the window back";
    ASSERT_TRUE(ended.wait(10000));
    // After recordingEnded a second stop emits nothing; the spy still counts one.
    m_window->run(Command::StopRecording);  // a second stop does nothing
    QTest::qWait(50);
    EXPECT_EQ(ended.count(), 1);
    // The only dialog call is the save request that startRecording answered.
    EXPECT_TRUE(m_dialogs.calls.size() == 1u) << "a plain stop says nothing";

    EXPECT_TRUE(QFileInfo(recordingPath()).isExecutable());
    EXPECT_EQ(lastFrame(), fakeScreen());
}

TEST_F(RecordingTest, BringingTheWindowBackStopsButTheDialogsOwnActivationDoesNot) {
    start();
    startRecording();
    // What the closing dialog hands back before the window has gone down.
    QApplication::setActiveWindow(m_window.get());
    // A full pass shows that the activation above left the recording running.
    ASSERT_TRUE(waitForAPass());
    EXPECT_TRUE(recording().isRecording());
    // The user goes elsewhere, then clicks the window's taskbar button.
    QApplication::setActiveWindow(nullptr);
    m_window->setWindowState(Qt::WindowNoState);
    QApplication::setActiveWindow(m_window.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recording().isRecording(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recording().isBusy(); }, 10000));
    EXPECT_EQ(lastFrame(), fakeScreen());
}

TEST_F(RecordingTest, ClosingAndExitWaitForACompleteFile) {
    for (const bool viaExit : {false, true}) {
        SCOPED_TRACE(viaExit ? "exit" : "close");
        // Each round starts from a new window; m_screen is cleared so the fixture keeps the new
        // window's screen, and the old file is removed so lastFrame reads only this round's.
        m_window.reset();
        m_screen = nullptr;
        QFile::remove(recordingPath());
        start();
        startRecording();
        ASSERT_TRUE(waitForAPass());
        // Exit ends the process when this returns; calling it here would end
        // every later event loop of the test, so its wait is called alone.
        if (viaExit) {
            recording().finishBeforeExit();
        } else {
            m_window->close();
        }
        // Both return only when the file is finished.
        EXPECT_FALSE(recording().isBusy());
        EXPECT_EQ(lastFrame(), fakeScreen());
    }
}

TEST_F(RecordingTest, ANewRecordingWaitsUntilThePreviousFileIsFinished) {
    std::atomic<bool> hold{false};
    // While hold is set, each grab on the capture thread spins, keeping the thread inside its pass
    // so the stop cannot finish the file.
    m_recorderGrab = [&hold] {
        while (hold.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    start();
    startRecording();
    hold = true;  // the capture thread stays in its pass
    m_window->run(Command::StopRecording);
    ASSERT_TRUE(recording().isBusy());
    m_dialogs.calls.clear();
    // A start while the previous file is still being written gives one information message
    // containing 还没有处理完, and no recording.
    m_window->run(Command::StartRecording);
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::Information);
    EXPECT_TRUE(m_dialogs.calls[0].text.contains(QStringLiteral("还没有处理完")));
    EXPECT_FALSE(recording().isRecording());
    // Releasing the hold lets the pass and then the file finish.
    hold = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recording().isBusy(); }, 10000));
}

TEST_F(RecordingTest, AFileThatCannotBeMadeIsToldAndNothingRuns) {
    start();
    // A path under folders that do not exist: the file cannot be made, yet recordingEnded is still
    // emitted and the error names the path.
    m_dialogs.chooseFile(m_dir.filePath(QStringLiteral("no/such/folder/x.exe")));
    QSignalSpy ended(&recording(), &RecordingControl::recordingEnded);
    m_window->run(Command::StartRecording);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(recording().isRecording());
    EXPECT_FALSE(recording().blinkTimer().isActive());
    EXPECT_FALSE(recording().isShowingRecordingIcon());
    ASSERT_EQ(m_dialogs.calls.back().kind, ScriptedDialogs::Kind::Error);
    const QString text = m_dialogs.calls.back().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("无法创建录象文件 ") +
                                m_dir.filePath(QStringLiteral("no/such/folder/x.exe"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("没有录象"))) << text.toStdString();
}

}  // namespace
}  // namespace pixvane
