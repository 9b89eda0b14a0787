// The hotkey page on the real X server: a chosen key works at once and the
// old one is given back; a key another client holds is told by name and the
// key in use keeps working; without a stored choice the keys are the bare
// F10, F11, F12 and F5.
#include "app/main_window.h"
#include "options/options_dialog.h"
#include "platform/process_launcher.h"
#include "settings/config/ini_file.h"
#include "settings/config/save_settings.h"
#include "support/fake_desktop.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"
#include "widgets/drawing_board.h"
#include "x11/global_hotkeys.h"
#include "x11/xcb_screen_source.h"
#include "x11_main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace pixvane {
namespace {

using namespace testing_x11;

// Runs `onPage` on the options dialog once it is up, then presses "保 存";
// presses "退 出" as well when the dialog stayed open.
void driveOptions(QObject* owner, std::function<void(OptionsDialog&)> onPage) {
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, [poll, onPage = std::move(onPage)] {
        auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        onPage(*dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
        if (dialog->isVisible()) {
            dialog->findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
        }
    });
    poll->start(20);
}

template <typename T>
T& part(OptionsDialog& dialog, const char* name) {
    return *dialog.findChild<T*>(QString::fromUtf8(name));
}

TEST(HotkeyOptionsOnX11, AChosenKeyWorksAtOnceTheOldOneIsFreeAndATakenOneIsTold) {
    X11MainWindow app;
    ASSERT_TRUE(app.show());

    // Nothing stored: the bare keys are ours.
    GlobalHotkeys other;
    for (const Qt::Key key : {Qt::Key_F10, Qt::Key_F11, Qt::Key_F12, Qt::Key_F5}) {
        EXPECT_EQ(other.registerHotkey(key), 0) << key;
    }
    EXPECT_TRUE(app.notifier.notes.empty());

    // Ctrl+F9 for the full-screen capture.
    driveOptions(&app.window, [](OptionsDialog& d) {
        part<QComboBox>(d, "组合框1").setCurrentIndex(0);
        part<QCheckBox>(d, "选择框4").click();
        part<QComboBox>(d, "组合框2").setCurrentIndex(8);
    });
    app.window.run(Command::OpenOptions);
    const std::string ini = configFilePath(placesBeside(app.programDir.path()));
    EXPECT_EQ(readIniValue(ini, "Hotkey", "FullScreen"), "Ctrl+F9");
    EXPECT_NE(other.registerHotkey(Qt::Key_F10), 0) << "the old key was given back";
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F9")});
    ASSERT_TRUE(waitUntil([&] { return app.window.board().size() == QSize(1920, 1080); }, 10000))
        << "Ctrl+F9 took no capture";

    // Bare F7 is another client's: told by name, Ctrl+F9 stays.
    ASSERT_NE(other.registerHotkey(Qt::Key_F7), 0);
    driveOptions(&app.window, [](OptionsDialog& d) {
        part<QCheckBox>(d, "选择框4").click();
        part<QComboBox>(d, "组合框2").setCurrentIndex(6);
    });
    app.window.run(Command::OpenOptions);
    ASSERT_FALSE(app.dialogs.calls.empty());
    EXPECT_TRUE(app.dialogs.calls.back().text.contains(QStringLiteral("F7 已被其他程序占用")))
        << app.dialogs.calls.back().text.toStdString();
    EXPECT_EQ(readIniValue(ini, "Hotkey", "FullScreen"), "Ctrl+F9");
    QTest::qWait(300);  // the window back in front after the capture
    app.dialogs.questionAnswers.push_back(true);
    app.window.run(Command::ClearPicture);
    ASSERT_LE(app.window.board().width(), 2);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F9")});
    EXPECT_TRUE(waitUntil([&] { return app.window.board().size() == QSize(1920, 1080); }, 10000))
        << "the key in use stopped working";
}

}  // namespace
}  // namespace pixvane
