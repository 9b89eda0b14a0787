// The recorder on a wlroots desktop (the headless sway of
// scripts/with-headless-sway): a scene that keeps drawing is recorded
// through screen copy with damage, and the file's last frame is the desktop
// as grim takes it at the stop.
#include "recorder_test_support.h"
#include "recording/format/recording_reader.h"
#include "recording/recorder/recorder.h"
#include "wayland/wayland_desktop.h"
#include "wayland/wayland_screen_source.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <future>

namespace pixvane {
namespace {

// A square that moves across the pattern a few pixels at a time: small
// areas drawn on, as a busy desktop does.
class MovingSquare : public PatternWindow {
  public:
    int step = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        PatternWindow::paintEvent(event);
        QPainter(this).fillRect(40 + step * 7 % 900, 60 + step * 3 % 500, 48, 48, QColor(240, 30, 90));
    }
};

TEST(RecorderOnWayland, TheLastFrameIsTheDesktopAsGrimTakesItAtTheStop) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    MovingSquare busy;
    PatternWindow still;
    busy.winId();
    busy.windowHandle()->setScreen(screens[0]);
    still.winId();
    still.windowHandle()->setScreen(screens[1]);
    busy.showFullScreen();
    still.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&busy) && QTest::qWaitForWindowExposed(&still));
    QTest::qWait(300);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("wayland.exe"));
    Recorder recorder([] { return std::make_unique<WaylandScreenSource>(); }, testing::playerImageBlock(),
                      defaultPlayerRuntime());
    std::promise<RecordingOutcome> outcome;
    ASSERT_TRUE(recorder.PrepareRecording(
        file, {30}, {nullptr, [&outcome](const RecordingOutcome& o) { outcome.set_value(o); }}));
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&busy] {
        ++busy.step;
        busy.update();
    });
    mover.start(30);
    QTest::qWait(1500);
    mover.stop();
    QTest::qWait(300);  // the last square drawn, copied and recorded
    recorder.requestStop();
    const RecordingOutcome o = outcome.get_future().get();
    recorder.wait();
    EXPECT_EQ(o.end, RecordingEnd::Stopped) << o.detail.toStdString();
    EXPECT_GT(o.passes, 20);

    // The desktop's picture: each output at its own scale, side by side.
    QImage desktop(2560, 720, QImage::Format_RGB32);
    QPainter painter(&desktop);
    painter.drawImage(0, 0, grimOfOutput(QStringLiteral("HEADLESS-1")));
    painter.drawImage(1280, 0, grimOfOutput(QStringLiteral("HEADLESS-2")));
    painter.end();

    const testing::Bytes bytes = testing::readWholeFile(file);
    RecordingReader reader;
    ASSERT_EQ(reader.open(bytes), ReadError::None);
    ASSERT_EQ(QSize(reader.width(), reader.height()), QSize(2560, 720));
    int records = 0;
    int withAPosition = 0;
    while (const auto record = reader.nextRecord()) {
        ++records;
        // The compositor draws the pointer into the pixels and tells no
        // position: the records say it is unknown, so that no player draws
        // a second arrow at the corner.
        if (record->pointerX != -32768 || record->pointerY != -32768) {
            ++withAPosition;
        }
    }
    EXPECT_GT(records, 10) << "the moving square made frames of its own";
    EXPECT_EQ(withAPosition, 0);
    const testing::Bytes rows = testing::frameRowsByPixel(desktop);
    EXPECT_TRUE(std::equal(reader.pixels().begin(), reader.pixels().end(), rows.begin(), rows.end()));
}

TEST(RecorderOnWayland, TheFeedReportsWhatWasDrawnOnAndTheWholeScreenWhenAskedFor) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    MovingSquare busy;
    busy.winId();
    busy.windowHandle()->setScreen(screens[0]);
    busy.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&busy));
    QTest::qWait(300);

    WaylandScreenSource source;
    const std::unique_ptr<ScreenFeed> feed = source.openFeed();
    ScreenFrame frame;
    ASSERT_EQ(feed->capture(frame, CaptureScope::Whole), GrabStatus::Ok);
    EXPECT_EQ(frame.changed, std::vector<QRect>{QRect(0, 0, 2560, 720)});
    // Whether a still desktop costs nothing is not asked here: this
    // headless compositor reports whole outputs as damaged at times when
    // nothing was drawn (at every frame under the test's window).

    busy.step = 5;
    busy.update();
    QRegion changed;
    const QRect square(40 + 5 * 7, 60 + 5 * 3, 48, 48);
    // Reported where it was drawn (the headless desktop reports a whole
    // output).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            EXPECT_EQ(feed->capture(frame, CaptureScope::Changes), GrabStatus::Ok);
            for (const QRect& area : frame.changed) {
                changed += area;
            }
            return changed.contains(square) &&
                   QImage(frame.bits, frame.size.width(), frame.size.height(),
                          static_cast<qsizetype>(frame.bytesPerLine), QImage::Format_RGB32)
                           .pixel(square.center()) == qRgb(240, 30, 90);
        },
        1500));
    QTest::qWait(100);
    ASSERT_EQ(feed->capture(frame, CaptureScope::Changes), GrabStatus::Ok);
    const QImage shown(frame.bits, frame.size.width(), frame.size.height(),
                       static_cast<qsizetype>(frame.bytesPerLine), QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(0, 0, 1280, 720), grimOfOutput(QStringLiteral("HEADLESS-1")));

    // Asked for, every output is copied whole, drawn on or not, and
    // reported when its copy arrives.
    QRegion whole;
    ASSERT_EQ(feed->capture(frame, CaptureScope::Whole), GrabStatus::Ok);
    for (const QRect& area : frame.changed) {
        whole += area;
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            EXPECT_EQ(feed->capture(frame, CaptureScope::Changes), GrabStatus::Ok);
            for (const QRect& area : frame.changed) {
                whole += area;
            }
            return whole.contains(QRect(0, 0, 2560, 720));
        },
        1500));
}

}  // namespace
}  // namespace pixvane
