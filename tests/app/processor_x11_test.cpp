// The picture processor on the real X server: a capture taken by the main
// window, opened in the processor from the toolbar, turned negative and
// saved through "另存为".
#include "app/main_window.h"
#include "platform/process_launcher.h"
#include "processor/windows/processor_window.h"
#include "support/fake_desktop.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"
#include "widgets/drawing_board.h"
#include "x11/global_hotkeys.h"
#include "x11/xcb_screen_source.h"
#include "x11_main_window.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using namespace testing_x11;

TEST(ProcessorOnX11, TheNegativeOfACaptureSavedAsIsTheInvertedCapture) {
    X11MainWindow app;
    ASSERT_TRUE(app.show());

    // Position 3 captures the full screen; the wait needs the board at the test display's
    // 1920x1080 and the window no longer minimised.
    app.window.onToolbarClick(3);  // full screen
    ASSERT_TRUE(waitUntil(
        [&] { return app.window.board().size() == QSize(1920, 1080) && !app.window.isMinimized(); }, 10000));
    const QImage capture = app.window.board().content().copy();

    const QString path = app.programDir.filePath(QStringLiteral("negative.bmp"));
    app.dialogs.chooseFile(path);
    bool edited = false;
    // Position 10 opens the processor as a modal window and returns only once it closes, so a 20
    // ms timer firing inside the modal event loop drives it once a visible ProcessorWindow is the
    // active modal widget.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* processor = qobject_cast<ProcessorWindow*>(QApplication::activeModalWidget());
        if (processor == nullptr || !processor->isVisible()) {
            return;
        }
        poll.stop();
        processor->onToolbarClick(ProcessorWindow::Negative);
        processor->onToolbarClick(ProcessorWindow::SaveAs);
        edited = true;
        processor->onToolbarClick(ProcessorWindow::Exit);
    });
    poll.start(20);
    app.window.onToolbarClick(10);  // 图片处理
    ASSERT_TRUE(edited) << "the processor did not open";

    // Both sides are converted to RGB32, so the BMP file's own format does not matter;
    // invertPixels inverts the three colour channels.
    QImage expected = capture.convertToFormat(QImage::Format_RGB32);
    expected.invertPixels();
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull()) << "nothing was saved";
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_EQ(app.window.board().content().convertToFormat(QImage::Format_RGB32),
              capture.convertToFormat(QImage::Format_RGB32))
        << "the main window keeps its picture";
}

}  // namespace
}  // namespace pixvane
