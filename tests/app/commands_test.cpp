// Commands reached through the toolbar, the menus and the hotkeys, on the
// offscreen platform with a fake screen and fake hotkeys.
#include "app/hotkey_dispatcher.h"
#include "capture/region_overlay.h"
#include "capture/screen_capture.h"
#include "editor/editor_window.h"
#include "editor_script.h"
#include "main_window_fixture.h"
#include "options/options_dialog.h"
#include "processor/windows/processor_window.h"
#include "settings/config/hotkey_settings.h"
#include "settings/config/save_settings.h"
#include "support/modal_window.h"
#include "support/same_pixels.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace pixvane {
namespace {

// Calls `seen` whenever `watched` gets an event of `type`.
class EventWatch : public QObject {
  public:
    // Installs itself as an event filter on watched; it is not made a child of watched, so it
    // lives as long as the variable that holds it.
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen)) {
        watched->installEventFilter(this);
    }

  protected:
    // Only observes: it returns false for every event, so each one still reaches watched as usual.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == m_type) {
            m_seen();
        }
        return false;
    }

  private:
    // The event type that triggers m_seen.
    QEvent::Type m_type;
    // Called once for each event of that type.
    std::function<void()> m_seen;
};

using CommandsTest = MainWindowTest;

TEST_F(CommandsTest, MenusToolbarAndHotkeysReachTheSameCommands) {
    start();
    // Toolbar full-screen capture.
    m_window->onToolbarClick(3);
    // Toolbar button 3 took the full screen: the board equals the whole fake screen.
    EXPECT_TRUE(samePixels(m_window->board().content(), fakeScreen()));

    // The hotkey of the active window.
    m_screen->activeWindow = QRect(100, 50, 30, 20);
    // F11 captures the active window, so the board must be the 30 x 20 part of the screen at (100,
    // 50).
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F11));
    EXPECT_TRUE(samePixels(m_window->board().content(), fakeScreen().copy(100, 50, 30, 20)));

    // The menu's full-screen item.
    QAction* item = m_window->menuBar()->findChild<QAction*>(QStringLiteral("全屏截图"));
    // Menu items are found by their object names.
    ASSERT_NE(item, nullptr);
    item->trigger();
    // 640 x 480 is the fake screen's size, so the menu item also took the whole screen.
    EXPECT_EQ(m_window->board().size(), QSize(640, 480));
}

TEST_F(CommandsTest, TheHotkeyAndAdvancedItemsOpenTheOptionsOnTheirPage) {
    start();
    // Each menu item with the tab index the options dialog must open on.
    for (const auto& [name, page] : {std::pair{"保存选项", 0}, {"热键选项", 1}, {"高级选项", 2}}) {
        SCOPED_TRACE(name);
        QAction* item = m_window->menuBar()->findChild<QAction*>(QString::fromUtf8(name));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        int shown = -1;
        // The test relies on trigger returning only after the modal dialog has closed, so a 10 ms
        // timer parented to the window finds the dialog during that wait, reads its tab and closes
        // it.
        auto* poll = new QTimer(m_window.get());
        QObject::connect(poll, &QTimer::timeout, [&shown, poll] {
            auto* options = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
            // The active modal widget may not be the options dialog yet, or may not be shown; the
            // timer then tries again.
            if (options == nullptr || !options->isVisible()) {
                return;
            }
            poll->stop();
            shown = options->findChild<QTabWidget*>(QStringLiteral("选择夹1"))->currentIndex();
            options->close();
        });
        poll->start(10);
        item->trigger();
        // Deleted once trigger has returned; shown stays -1 if the dialog was never seen.
        delete poll;
        EXPECT_EQ(shown, page);
    }
}

TEST_F(CommandsTest, TheProcessorOpensModallyOnACopyAndLeavesThePictureAsItWas) {
    start();
    m_window->onToolbarClick(3);  // a full-screen capture to edit
    // copy() keeps the captured pixels apart from the board, for the comparisons after the
    // processor closes.
    const QImage picture = m_window->board().content().copy();
    // The menu item and the toolbar button open the same window.
    for (const bool fromMenu : {true, false}) {
        SCOPED_TRACE(fromMenu ? "menu" : "toolbar");
        bool opened = false;
        auto* poll = new QTimer(m_window.get());
        // The same polling as for the options: the menu item and the toolbar click return only
        // once the processor has closed.
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* processor = qobject_cast<ProcessorWindow*>(QApplication::activeModalWidget());
            if (processor == nullptr || !processor->isVisible()) {
                return;
            }
            poll->stop();
            // The processor counts as opened only when it is modal over the main window and starts
            // with the same pixels as the board.
            opened = processor->parentWidget() == m_window.get() && processor->isModal() &&
                     processor->board().content() == picture;
            // An edit is made in the processor, so an unchanged board afterwards shows the edit
            // was not carried back.
            processor->onToolbarClick(ProcessorWindow::Negative);
            // The edit is dropped on purpose: "yes" to the processor's question.
            m_dialogs.questionAnswers.push_back(true);
            processor->close();
        });
        poll->start(10);
        if (fromMenu) {
            m_window->menuBar()->findChild<QAction*>(QStringLiteral("图片处理"))->trigger();
        } else {
            // Toolbar button 10 must open the same processor window.
            m_window->onToolbarClick(10);
        }
        delete poll;
        EXPECT_TRUE(opened);
        EXPECT_TRUE(samePixels(m_window->board().content(), picture)) << "the edit stayed in the processor";
    }
}

TEST_F(CommandsTest, CtrlCAndTheMenuCopyAnyPictureAndTheEmptyBoardSaysSo) {
    start();
    QAction* item = m_window->menuBar()->findChild<QAction*>(QStringLiteral("复制图片"));
    ASSERT_NE(item, nullptr);
    // The item's shortcut is the platform's standard Copy sequence.
    EXPECT_EQ(item->shortcut(), QKeySequence(QKeySequence::Copy)) << "the menu shows the key";
    // The clipboard gets a magenta marker first; if Ctrl+C copies nothing, the marker is still
    // there.
    QImage marker(3, 3, QImage::Format_RGB32);
    marker.fill(Qt::magenta);
    QGuiApplication::clipboard()->setImage(marker);
    m_window->activateWindow();
    // The key is sent only once the window is active, since the shortcut belongs to it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(samePixels(QGuiApplication::clipboard()->image(), marker))
        << "the 2 x 2 board copied something";
    // The starting 2 x 2 board counts as no picture: one dialog, whose message is checked next.
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].text, QStringLiteral("没找到需要复制的图片！"));

    // A window one pixel wide or high is a picture like any other.
    for (const QRect window : {QRect(100, 50, 1, 40), QRect(100, 50, 40, 1)}) {
        // The trace label is width * 100 + height: 140 for the window one pixel wide and 4001 for
        // the one pixel high.
        SCOPED_TRACE(window.width() * 100 + window.height());
        m_screen->activeWindow = window;
        ASSERT_TRUE(m_hotkeys.press(Qt::Key_F11));
        // Made active again after each hotkey capture, before Ctrl+C is sent.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(samePixels(QGuiApplication::clipboard()->image(), fakeScreen().copy(window)));
    }
    m_window->onToolbarClick(3);
    // The menu item copies the full-screen picture just taken.
    item->trigger();
    EXPECT_TRUE(samePixels(QGuiApplication::clipboard()->image(), fakeScreen()));
    // Still the one dialog from the start: copying a real picture shows none.
    EXPECT_EQ(m_dialogs.calls.size(), 1u);
}

TEST_F(CommandsTest, TheAdvancedSettingsCopyEveryCaptureAndWaitBeforeIt) {
    // CopyToClipboard copies every capture, and CaptureDelay=1 delays each one, checked below as
    // at least 1000 ms before the screen is read.
    writeConfig("[Advanced]\nCopyToClipboard=1\nCaptureDelay=1\n");
    start();
    QGuiApplication::clipboard()->clear();
    QElapsedTimer clock;
    qint64 grabbedAfter = -1;
    // beforeGrab runs before each screen read; only the first read after clock.start() is
    // recorded, and grabbedAfter is reset to -1 for every case.
    m_screen->beforeGrab = [&] {
        if (grabbedAfter < 0) grabbedAfter = clock.elapsed();
    };
    struct Case {
        const char* what;
        std::function<void()> start;
    };
    // Three ways to start a capture, each expected to wait out the delay before it reads the
    // screen.
    const Case cases[] = {
        {"full screen", [&] { m_window->onToolbarClick(3); }},
        {"active window", [&] { m_window->run(Command::CaptureActiveWindow); }},
        {"region: the screen is frozen after the delay", [&] { m_window->run(Command::BeginRegionCapture); }},
    };
    m_screen->activeWindow = QRect(10, 20, 30, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grabbedAfter = -1;
        clock.start();
        c.start();
        EXPECT_GE(grabbedAfter, 1000);
    }
    // The region selection is still open and is closed unfinished, so the active-window capture is
    // the last one that produced a picture.
    m_window->capture().overlay()->close();
    EXPECT_TRUE(samePixels(QGuiApplication::clipboard()->image(), fakeScreen().copy(10, 20, 30, 40)))
        << "the last capture taken is on the clipboard";
}

// Where the user picks the window in the desktop's dialog, or the desktop
// names none, minimising the window first would only rearrange a tiling
// desktop for nothing.
TEST_F(CommandsTest, TheToolbarsWindowCaptureStepsAsideOnlyWhereTheActiveWindowIsKnown) {
    using WindowCapture = DesktopAbilities::WindowCapture;
    // Only the Active ability expects the window to be minimised during the capture.
    for (const auto& [capture, stepsAside] : {std::pair{WindowCapture::Active, true},
                                              {WindowCapture::PickedByUser, false},
                                              {WindowCapture::None, false}}) {
        SCOPED_TRACE(static_cast<int>(capture));
        m_abilities.window = capture;
        m_screen = nullptr;
        start();
        m_screen->activeWindow = QRect(0, 0, 8, 8);
        // Sticky: once the window has been seen minimised at any state change, minimised stays
        // true.
        bool minimised = false;
        EventWatch watch(m_window.get(), QEvent::WindowStateChange,
                         [&] { minimised = minimised || m_window->isMinimized(); });
        // Toolbar button 4 is the window capture; afterwards the window must be back up and the 8
        // x 8 window in the board.
        m_window->onToolbarClick(4);
        EXPECT_EQ(minimised, stepsAside);
        EXPECT_FALSE(m_window->isMinimized());
        EXPECT_EQ(m_window->board().size(), QSize(8, 8)) << "the window was taken all the same";
    }
}

TEST_F(CommandsTest, HotkeysAreBareFunctionKeysHeldUntilExitAndGivenBackInOrder) {
    // Another program holds F11, so that one registration fails while the others go through.
    m_hotkeys.heldByOthers = {Qt::Key_F11};
    start();
    // Four registrations in this order, each a bare key with no modifiers: F10, F11, F12 and F5.
    ASSERT_EQ(m_hotkeys.registrations.size(), 4u);
    const Qt::Key expected[] = {Qt::Key_F10, Qt::Key_F11, Qt::Key_F12, Qt::Key_F5};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_hotkeys.registrations[i].key, expected[i]);
        EXPECT_EQ(m_hotkeys.registrations[i].modifiers, Qt::NoModifier);
    }
    const HotkeyDispatcher& dispatch = m_window->hotkeys();
    // A key that could not be registered has identifier 0.
    EXPECT_EQ(dispatch.identifier(HotkeyAction::Window), 0) << "another program holds F11";
    const int f10 = dispatch.identifier(HotkeyAction::FullScreen);
    const int f12 = dispatch.identifier(HotkeyAction::Region);
    const int f5 = dispatch.identifier(HotkeyAction::StopRecording);
    // The three held keys have non-zero identifiers, and F12's differs from both F10's and F5's.
    EXPECT_TRUE(f10 != 0 && f12 != 0 && f5 != 0 && f10 != f12 && f12 != f5);

    // press returns true because F5 is held and delivered; without a recording nothing follows
    // from it.
    EXPECT_TRUE(m_hotkeys.press(Qt::Key_F5)) << "F5 without a recording does nothing";
    m_window->close();
    // Closing gives the held keys back in registration order; F11 was never held, so it is not
    // among them.
    EXPECT_EQ(m_hotkeys.released, (std::vector<int>{f10, f12, f5}));
    EXPECT_TRUE(m_hotkeys.active.empty());
    m_window.reset();
    // Destroying the window after close releases nothing more.
    EXPECT_EQ(m_hotkeys.released.size(), 3u) << "given back once";
}

TEST_F(CommandsTest, ADesktopThatTakesNoKeysIsToldOnceAndItsOptionsPageListsTheCommands) {
    // With systemKeys false exactly one note is expected at the first start, and it must not be
    // the one about keys held by other programs.
    m_hotkeys.systemKeys = false;
    start();
    ASSERT_EQ(m_notifier.notes.size(), 1u);
    EXPECT_TRUE(m_notifier.notes[0].second.contains(QStringLiteral("键盘设置")))
        << m_notifier.notes[0].second.toStdString();
    EXPECT_FALSE(m_notifier.notes[0].second.contains(QStringLiteral("占用"))) << "no key is held by anyone";

    QString command;
    QString copied;
    bool keyToChoose = true;
    // whenModalOpens runs the lambda on the options dialog once it is shown modally; openOptions
    // below is what opens it.
    whenModalOpens<OptionsDialog>(m_window.get(), [&](OptionsDialog& options) {
        // Command box 3 holds the region command; its copy button is clicked, and the clipboard
        // must then hold the same text.
        if (const auto* line = options.findChild<QLineEdit*>(QStringLiteral("命令框3"))) {
            command = line->text();
            options.findChild<QPushButton*>(QStringLiteral("复制按钮3"))->click();
            copied = QGuiApplication::clipboard()->text();
        }
        keyToChoose = options.findChild<QComboBox*>(QStringLiteral("组合框2")) != nullptr;
    });
    m_window->openOptions(OptionsPage::Hotkeys);
    EXPECT_TRUE(command.endsWith(QStringLiteral(" capture region"))) << command.toStdString();
    // The command's first word is the program's path, which must be an executable file.
    EXPECT_TRUE(QFileInfo(command.section(QLatin1Char(' '), 0, 0)).isExecutable())
        << "the program as it runs";
    EXPECT_EQ(copied, command);
    // The hotkey page has no combo box for choosing a key here, only the commands.
    EXPECT_FALSE(keyToChoose);

    // A second start after the first one, with no note expected this time.
    m_window.reset();
    m_notifier.notes.clear();
    start();
    EXPECT_TRUE(m_notifier.notes.empty()) << "told on the first start only";
}

// sway and Hyprland have no keyboard settings to bind keys in, and tell no
// program the active window: the page gives the lines for their
// configuration files, with the keys chosen, and no window capture.
TEST_F(CommandsTest, OnSwayAndHyprlandTheHotkeyPageGivesTheirConfigurationLines) {
    // A stored region key with two modifiers, to see how each desktop's line writes them.
    writeConfig("[Hotkey]\nRegion=Ctrl+Shift+F9\n");
    m_hotkeys.systemKeys = false;
    m_abilities.window = DesktopAbilities::WindowCapture::None;
    // The running test program's path, which every line must name.
    const QString program = QCoreApplication::applicationFilePath();
    // For each desktop: where its bindings go, the file its note and hint name, and the exact
    // full-screen and region lines; Ctrl+Shift+F9 is written Shift+Ctrl+F9 for sway and SHIFT CTRL
    // for Hyprland.
    const struct {
        BindingPlace place;
        const char* file;
        QString full, region;
    } cases[] = {
        {BindingPlace::SwayConfig, "~/.config/sway/config", "bindsym F10 exec " + program + " capture full",
         "bindsym Shift+Ctrl+F9 exec " + program + " capture region"},
        {BindingPlace::HyprlandConfig, "~/.config/hypr/hyprland.conf",
         "bind = , F10, exec, " + program + " capture full",
         "bind = SHIFT CTRL, F9, exec, " + program + " capture region"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        m_abilities.bindings = c.place;
        m_screen = nullptr;
        // The settings file is removed and written again, so each case starts from the same
        // settings.
        QFile::remove(m_dir.filePath(QStringLiteral("config.ini")));
        writeConfig("[Hotkey]\nRegion=Ctrl+Shift+F9\n");
        m_notifier.notes.clear();
        start();
        ASSERT_EQ(m_notifier.notes.size(), 1u);
        EXPECT_TRUE(m_notifier.notes[0].second.contains(QString::fromUtf8(c.file)))
            << m_notifier.notes[0].second.toStdString();
        QString hint;
        QStringList lines;
        QString copied;
        whenModalOpens<OptionsDialog>(m_window.get(), [&](OptionsDialog& options) {
            hint = options.findChild<QLabel*>(QStringLiteral("标签3"))->text();
            // Boxes 1 to 4 are read in order; a missing box counts as an empty line, which is how
            // the absent window capture shows.
            for (int i = 1; i <= 4; ++i) {
                const auto* line = options.findChild<QLineEdit*>(QStringLiteral("命令框%1").arg(i));
                lines << (line != nullptr ? line->text() : QString());
            }
            options.findChild<QPushButton*>(QStringLiteral("复制按钮3"))->click();
            copied = QGuiApplication::clipboard()->text();
        });
        m_window->openOptions(OptionsPage::Hotkeys);
        EXPECT_TRUE(hint.contains(QString::fromUtf8(c.file))) << hint.toStdString();
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], c.full);
        EXPECT_EQ(lines[1], QString()) << "no window capture offered";
        EXPECT_EQ(lines[2], c.region);
        // The stop line may end in either sway's or Hyprland's form.
        EXPECT_TRUE(lines[3].endsWith(QStringLiteral("F5 exec ") + program + QStringLiteral(" stop")) ||
                    lines[3].endsWith(QStringLiteral("F5, exec, ") + program + QStringLiteral(" stop")))
            << lines[3].toStdString();
        // Box 3's copy button copies the region line.
        EXPECT_EQ(copied, c.region);
        // The window is dropped so the next case's start makes its own.
        m_window.reset();
    }
}

TEST_F(CommandsTest, StoredHotkeysAreRegisteredAndOneThatCannotBeHadIsToldOnce) {
    // Window gets Ctrl+F9 and Region an unreadable value, while another program holds F10, the
    // full-screen key.
    writeConfig("[Hotkey]\nWindow=Ctrl+F9\nRegion=nonsense\n");
    m_hotkeys.heldByOthers = {Qt::Key_F10};
    start();
    ASSERT_EQ(m_hotkeys.registrations.size(), 4u);
    // Index 1 is the window key, so Ctrl+F9 is registered as F9 with Control.
    EXPECT_EQ(m_hotkeys.registrations[1].key, Qt::Key_F9);
    EXPECT_EQ(m_hotkeys.registrations[1].modifiers, Qt::ControlModifier);
    EXPECT_EQ(m_hotkeys.registrations[2].key, Qt::Key_F12) << "an unreadable choice is the default";
    // One note only, naming the refused F10 and not F9, which was registered.
    ASSERT_EQ(m_notifier.notes.size(), 1u);
    EXPECT_TRUE(m_notifier.notes[0].second.contains(QStringLiteral("F10")));
    EXPECT_FALSE(m_notifier.notes[0].second.contains(QStringLiteral("F9")));
}

TEST_F(CommandsTest, AHotkeyMovesAtOnceOrStaysWhereItWas) {
    start();
    HotkeyDispatcher& dispatch = m_window->hotkeys();
    const int oldWindow = dispatch.identifier(HotkeyAction::Window);
    // Taken by another program: the old key keeps working.
    m_hotkeys.heldByOthers = {Qt::Key_F7};
    // HotkeyChoice{7} is F7; another program holds it, so rebind returns a message and the old
    // registration stays.
    EXPECT_EQ(dispatch.rebind(HotkeyAction::Window, HotkeyChoice{7}), QStringLiteral("F7 已被其他程序占用"));
    EXPECT_EQ(dispatch.identifier(HotkeyAction::Window), oldWindow);
    // Taken by another operation of ours.
    EXPECT_EQ(dispatch.rebind(HotkeyAction::Window, HotkeyChoice{12}), QStringLiteral("F12 已用于选区截图"));
    // F12 already belongs to the region capture: that rebind is refused with a message too, and
    // nothing has been released yet.
    EXPECT_TRUE(m_hotkeys.released.empty());
    // Free: the new key works and the old one is given back.
    EXPECT_EQ(dispatch.rebind(HotkeyAction::Window, HotkeyChoice{8, false, false, true}), QString());
    // The choice of 8 with the flags given comes out as Alt+F8, as hotkeyText shows at the end; it
    // registers, and the old window key is released once.
    EXPECT_EQ(m_hotkeys.released, std::vector<int>{oldWindow});
    // F11 is no longer held, so pressing it is not delivered.
    EXPECT_FALSE(m_hotkeys.press(Qt::Key_F11));
    m_screen->activeWindow = QRect(0, 0, 12, 8);
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F8));
    // The board is checked with qWaitFor, letting the capture's events run first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->board().size() == QSize(12, 8); }, 3000));
    EXPECT_EQ(hotkeyText(dispatch.key(HotkeyAction::Window)), "Alt+F8");
}

TEST_F(CommandsTest, AHotkeyDuringACaptureRunsWhenItIsDone) {
    start();
    m_screen->activeWindow = QRect(0, 0, 10, 10);
    // F10 starts a capture that waits 300 ms; F11 comes during the wait.
    bool pressedDuringTheWait = false;
    // The timer fires 100 ms in, inside the 300 ms wait, so isBusy is read and F11 pressed while
    // the first capture is still under way.
    QTimer::singleShot(100, [&] {
        pressedDuringTheWait = m_window->capture().isBusy();
        m_hotkeys.press(Qt::Key_F11);
    });
    m_hotkeys.press(Qt::Key_F10);
    // A 10 x 10 board means the window capture came last, after the full-screen one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->board().size() == QSize(10, 10); }, 3000))
        << "the window capture ran after the full screen, not inside its wait";
    EXPECT_TRUE(pressedDuringTheWait);
}

TEST_F(CommandsTest, ARegionLandsInTheViewerAtItsTopLeftWithTheBarsAtZero) {
    start();
    setClientSize(500, 400);
    // A 2000 x 1500 picture in a 500 x 400 client, so both scroll bars can be moved off zero.
    givePicture(2000, 1500);
    auto* horizontal = child<QScrollBar>("横向滚动条1");
    auto* vertical = child<QScrollBar>("纵向滚动条1");
    horizontal->setValue(300);
    vertical->setValue(200);
    m_window->run(Command::BeginRegionCapture);
    ASSERT_NE(overlay(), nullptr);
    // Beginning the selection already resets both bars.
    EXPECT_EQ(horizontal->value(), 0) << "set to 0 when the selection began";
    EXPECT_EQ(vertical->value(), 0);
    QWidget* board = &overlay()->board();
    QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    // The same drag as in the command tests: the region is at (102, 52), 196 by 146.
    EXPECT_TRUE(samePixels(m_window->board().content(), fakeScreen().copy(102, 52, 196, 146)));
    EXPECT_EQ(m_window->board().pos(), QPoint(0, 0));
    // The maximum follows the new 196-pixel width and the picture box, not the old 2000-pixel
    // picture.
    EXPECT_EQ(m_window->horizontalMaximum(), 196 - m_window->pictureBox().width() + 3);
}

TEST_F(CommandsTest, TheMarkedPictureComesBackAsTheCurrentOneAndIsWhatIsSaved) {
    start();
    QAction* item = m_window->menuBar()->findChild<QAction*>(QStringLiteral("标注图片"));
    ASSERT_NE(item, nullptr);
    // On the starting board the item refuses with a dialog, and the editor is not opened.
    item->trigger();
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].text, QStringLiteral("没找到需要标注的图片！"));

    m_window->onToolbarClick(3);
    QImage expected;
    // The script adds a mark at (10, 20), 30 by 40, and keeps the flattened picture that the board
    // must get back.
    const EditorScript script([&](EditorWindow& editor) {
        editor.scene().addMark(solidBox(QRect(10, 20, 30, 40)));
        expected = editor.scene().flattened();
    });
    item->trigger();
    ASSERT_TRUE(script.opened);
    EXPECT_TRUE(samePixels(m_window->board().content(), expected));
    // (25, 40) lies in that box, which covers x 10 to 39 and y 20 to 59, so it has the mark's
    // green.
    EXPECT_EQ(m_window->board().content().pixel(25, 40), qRgb(0, 200, 0));

    const QString file = m_dir.filePath(QStringLiteral("marked.bmp"));
    // The file dialog answers with marked.bmp, and the saved file must equal the marked picture.
    m_dialogs.chooseFile(file);
    m_window->menuBar()->findChild<QAction*>(QStringLiteral("保存图片"))->trigger();
    EXPECT_TRUE(samePixels(QImage(file), expected));
}

TEST_F(CommandsTest, WithTheBoxTickedARegionIsMarkedBeforeItIsShown) {
    writeConfig("[Advanced]\nAnnotateAfterRegion=1\n");
    start();
    QImage given;
    const EditorScript script([&](EditorWindow& editor) {
        // given keeps a copy of what the editor was handed, taken before the mark is added.
        given = editor.scene().picture().copy();
        editor.scene().addMark(solidBox(QRect(0, 0, 5, 5)));
    });
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F12));
    QWidget* board = &overlay()->board();
    QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    ASSERT_TRUE(script.opened);
    // The editor was handed exactly the dragged region.
    EXPECT_TRUE(samePixels(given, fakeScreen().copy(102, 52, 196, 146)));
    // (2, 2) is inside the 5 x 5 mark at the corner.
    EXPECT_EQ(m_window->board().content().pixel(2, 2), qRgb(0, 200, 0));
    // Board (100, 100) is screen (202, 152): the region's corner (102, 52) plus (100, 100).
    EXPECT_EQ(m_window->board().content().pixel(100, 100), fakeScreen().pixel(202, 152));
}

TEST_F(CommandsTest, CaptureHotkeysStillWorkDuringASelection) {
    start();
    // A 50 x 40 board, so the later full-screen picture is told apart by its 640 x 480 size.
    m_window->board().setPixelSize(QSize(50, 40));
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F12));
    ASSERT_NE(overlay(), nullptr);
    RegionOverlay* first = overlay();
    // The registration count is kept, so the second F12 can be shown to add none.
    const std::size_t registered = m_hotkeys.registrations.size();
    // F12 again keeps the overlay and freezes the screen anew.
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F12));
    EXPECT_EQ(overlay(), first);
    EXPECT_EQ(m_hotkeys.registrations.size(), registered) << "Escape and the arrows are taken once";

    // A drag in progress, then F10: the frozen picture without the band.
    QWidget* board = &overlay()->board();
    // A drag begun and moved but not released when F10 comes.
    QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(board, QPoint(200, 200));
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F10));
    EXPECT_EQ(overlay(), nullptr);
    // The board holds the whole frozen screen, without the unfinished band.
    EXPECT_TRUE(samePixels(m_window->board().content(), fakeScreen()));
    // Escape is no longer held once the overlay is gone, so its press is not delivered.
    EXPECT_FALSE(m_hotkeys.press(Qt::Key_Escape)) << "Escape given back with the overlay";

    // Escape cancels a selection and keeps the picture.
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_F12));
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_Escape));
    EXPECT_EQ(overlay(), nullptr);
    // A cancelled selection leaves the 640 x 480 picture that F10 took.
    EXPECT_EQ(m_window->board().size(), QSize(640, 480));
}

TEST_F(CommandsTest, AFailedAutomaticSaveIsToldAndThePictureStays) {
    // Automatic saving into a folder under m_dir that does not exist, so each save in the first
    // two parts fails.
    writeConfig("[Save]\nMethod=auto\nPath=" + QFile::encodeName(m_dir.filePath(QStringLiteral("missing"))) +
                "\nMode=bmp\n");
    start();
    // Minimised, to see whether a failure brings the window back.
    m_window->setWindowState(Qt::WindowMinimized);

    // With a notification service: a notification, and the window stays down.
    m_window->run(Command::CaptureFullScreen);
    ASSERT_EQ(m_notifier.notes.size(), 1u);
    // The note names the folder the file was meant to go to.
    EXPECT_TRUE(m_notifier.notes[0].second.contains(m_dir.filePath(QStringLiteral("missing/"))));
    EXPECT_TRUE(m_dialogs.calls.empty());
    EXPECT_TRUE(m_window->isMinimized());
    EXPECT_EQ(m_window->board().size(), QSize(640, 480));

    // Without one: the window comes back with the picture and says so.
    m_notifier.serviceRuns = false;
    m_window->run(Command::CaptureFullScreen);
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_TRUE(m_dialogs.calls[0].text.startsWith(QStringLiteral("截图没有保存")));
    EXPECT_FALSE(m_window->isMinimized());
    EXPECT_EQ(m_window->board().size(), QSize(640, 480));

    // A good save says nothing.
    writeConfig("[Save]\nMethod=auto\n");
    // With no Path the file goes to the default folder under m_dir, where exactly one file is
    // expected.
    m_window->run(Command::CaptureFullScreen);
    EXPECT_EQ(m_notifier.notes.size(), 2u);
    EXPECT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("截屏文件"))).entryList(QDir::Files).size(), 1);
}

TEST_F(CommandsTest, AutomaticCapturesWithinOneSecondEachKeepTheirOwnFile) {
    // Automatic saving with no mode given; the names checked below end in .jpg.
    writeConfig("[Save]\nMethod=auto\n");
    start();
    const QDir folder(m_dir.filePath(QStringLiteral("截屏文件")));
    // A file of the user's under the name the first capture would take,
    // perhaps: either way it keeps its bytes.
    const QString stamp = QString::fromStdString(timeStampText());
    QFile theirs(folder.filePath(stamp + QStringLiteral(".jpg")));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("not ours");
    theirs.close();
    // Six captures in a row, quick enough to share timestamps.
    constexpr int kCaptures = 6;
    for (int i = 0; i < kCaptures; ++i) {
        m_window->run(Command::CaptureFullScreen);
    }
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    // Six captures plus the user's file: no capture overwrote another one or the user's.
    EXPECT_EQ(names.size(), kCaptures + 1) << names.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray("not ours"));
    // A timestamp, then an optional _N where N is 2 to 9 or has two or more digits: a second
    // capture in the same second ends in _2.jpg, and _1 never appears.
    const QRegularExpression named(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d(_([2-9]|\\d\\d+))?\\.jpg$"));
    for (const QString& name : names) {
        EXPECT_TRUE(named.match(name).hasMatch()) << name.toStdString();
    }
    EXPECT_TRUE(m_dialogs.calls.empty());
    EXPECT_TRUE(m_notifier.notes.empty());
}

TEST_F(CommandsTest, AScreenThatCannotBeReadKeepsThePreviousPicture) {
    start();
    m_window->run(Command::CaptureFullScreen);
    const QImage before = m_window->board().content().copy();
    // From here the fake screen refuses depth 8, so every kind of capture fails.
    m_screen->refuseDepth(8);
    m_screen->activeWindow = QRect(0, 0, 10, 10);
    for (const Command command :
         {Command::CaptureFullScreen, Command::CaptureActiveWindow, Command::BeginRegionCapture}) {
        m_dialogs.calls.clear();
        m_window->run(command);
        // Each failure is one dialog naming the 8-bit depth, with no region overlay left open.
        ASSERT_EQ(m_dialogs.calls.size(), 1u);
        EXPECT_TRUE(m_dialogs.calls[0].text.contains(QStringLiteral("8 位")));
        EXPECT_EQ(overlay(), nullptr);
        // The board still holds the full-screen capture from before the refusal.
        EXPECT_TRUE(samePixels(m_window->board().content(), before));
    }
}

TEST_F(CommandsTest, TheMouseWheelScrollsThePicture) {
    start();
    setClientSize(500, 400);  // smaller than the 640 x 480 picture
    m_window->run(Command::CaptureFullScreen);
    ASSERT_GT(m_window->verticalMaximum(), 0);
    auto* vertical = child<QScrollBar>("纵向滚动条1");
    auto* horizontal = child<QScrollBar>("横向滚动条1");
    // turn sends one wheel event at (20, 20) with a vertical angle of -120 per notch, a negative
    // angle scrolling down.
    auto turn = [&](int notches, Qt::KeyboardModifiers modifiers) {
        const QPoint at(20, 20);
        QWheelEvent event(at, m_window->pictureBox().mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        // Over the board, which covers the viewport.
        QApplication::sendEvent(&m_window->board(), &event);
    };
    turn(1, Qt::NoModifier);
    EXPECT_GT(vertical->value(), 0);
    // The board moves up by the scrolled amount: its y is the bar's value negated.
    EXPECT_EQ(m_window->board().y(), -vertical->value());
    // 100 notches overshoot the range, and the bar stops at its maximum.
    turn(100, Qt::NoModifier);
    EXPECT_EQ(vertical->value(), m_window->verticalMaximum()) << "stops at the end";
    // With Shift the same wheel scrolls horizontally.
    turn(2, Qt::ShiftModifier);
    EXPECT_GT(horizontal->value(), 0);
    EXPECT_EQ(m_window->board().x(), -horizontal->value());
}

TEST_F(CommandsTest, PlayingFromTheMenuMakesTheRecordingsFolderAndTheToolbarDoesNot) {
    start();
    const QString recordings = m_dir.filePath(QStringLiteral("录象文件"));
    // The recordings folder is removed so that its creation can be seen.
    ASSERT_TRUE(QDir(recordings).removeRecursively());
    // Toolbar button 1 also plays, but must not create the folder.
    m_window->onToolbarClick(1);
    EXPECT_FALSE(QDir(recordings).exists());
    QAction* item = m_window->menuBar()->findChild<QAction*>(QStringLiteral("播放录象"));
    ASSERT_NE(item, nullptr);
    const QString program = m_dir.filePath(QStringLiteral("a.exe"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty file with owner execute permission, which the file dialog is told to choose.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_dialogs.chooseFile(program);
    item->trigger();
    EXPECT_TRUE(QDir(recordings).exists());
    // Three dialog calls; the second is the file request, which must open in the recordings
    // folder.
    ASSERT_EQ(m_dialogs.calls.size(), 3u);
    EXPECT_EQ(m_dialogs.calls[1].request.folder, recordings);
    // An empty program is no recording: refused, and never started.
    EXPECT_TRUE(m_launcher.started.empty());
    EXPECT_TRUE(m_dialogs.calls[2].text.contains(QStringLiteral("不是录象文件")));
}

}  // namespace
}  // namespace pixvane
