// The clipboard on the real X server: what Ctrl+C put there is read back by
// another program, also after the window went down.
#include "app/main_window.h"
#include "platform/process_launcher.h"
#include "support/fake_desktop.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"
#include "widgets/drawing_board.h"
#include "x11/global_hotkeys.h"
#include "x11/xcb_screen_source.h"
#include "x11_main_window.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using namespace testing_x11;

TEST(ClipboardOnX11, CtrlCPutsThePictureOnTheClipboardAndItStaysWhenTheWindowGoesDown) {
    X11MainWindow app;
    ASSERT_TRUE(app.show());
    // Toolbar button 3 is expected to leave a 1920x1080 picture on the board with the window shown
    // again.
    app.window.onToolbarClick(3);
    ASSERT_TRUE(waitUntil(
        [&] { return app.window.board().size() == QSize(1920, 1080) && !app.window.isMinimized(); }, 10000));
    // The window must be active so that the key sent by xdotool goes to it.
    app.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    // A pause lets the copy reach the clipboard before the window is minimized.
    QTest::qWait(300);
    app.window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(waitUntil([&] { return app.window.isMinimized(); }));

    // Read back as another program would, with the window already down.
    const QImage pasted = clipboardOfX();
    ASSERT_FALSE(pasted.isNull()) << "nothing on the clipboard";
    // Both sides in RGB32 so that only the pixels are compared.
    EXPECT_EQ(pasted.convertToFormat(QImage::Format_RGB32),
              app.window.board().content().convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace pixvane
