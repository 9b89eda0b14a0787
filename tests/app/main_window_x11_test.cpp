// Under a real X server with a window manager: what a user sees at start.
#include "app/main_window.h"
#include "support/copied_program.h"
#include "support/fake_desktop.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"
#include "x11/global_hotkeys.h"
#include "x11/x11_clipboard.h"
#include "x11/xcb_screen_source.h"

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using namespace testing_x11;

TEST(MainWindowOnX11, ClientAreaIsExactly545PixelsHighUnderTheWindowManager) {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    GlobalHotkeys hotkeys;
    FakeNotifier notifier;
    FakeLauncher launcher;
    X11Clipboard clipboard;
    MainWindow window(AppContext{placesBeside(dir.path()), &dialogs, XcbScreenSource::factory(), &hotkeys,
                                 &notifier, &launcher, &clipboard});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);  // let the window manager settle the frame
    EXPECT_EQ(window.centralWidget()->height(), 545);
    EXPECT_EQ(window.height(), window.menuBar()->height() + 545);
    // The frame of the window manager lies outside the client.
    EXPECT_GT(window.frameGeometry().height(), window.height());
    // X itself agrees on the window's inner height.
    const QString info =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    EXPECT_TRUE(info.contains(QStringLiteral("Height: %1").arg(window.height()))) << info.toStdString();
}

TEST(MainWindowOnX11, CopiedProgramStartsShowsItsWindowAndEndsWithCodeZero) {
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("pixvane"));
    ASSERT_TRUE(copyProgram(exe));

    QProcess program;
    program.setWorkingDirectory(QDir::tempPath());  // not the program's folder
    program.start(exe, {});
    ASSERT_TRUE(program.waitForStarted());
    QString windowId;
    ASSERT_TRUE(waitUntil(
        [&] {
            windowId = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"), QStringLiteral("^Pixvanev1\\.0  ")});
            return !windowId.isEmpty();
        },
        15000));
    windowId = windowId.split(QLatin1Char('\n')).constFirst();

    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("截屏文件"))).exists());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("录象文件"))).exists());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("config.ini"))));

    // Closing the window the way a user does ends the program with code 0, asking nothing.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowId});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("config.ini"))));
}

}  // namespace
}  // namespace pixvane
