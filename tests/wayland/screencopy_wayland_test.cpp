// Still captures on a real Wayland desktop (the headless sway of
// scripts/with-headless-sway, with its desktop portal): each equal to what
// grim, the wlroots desktops' own capture tool, takes.
#include "wayland/portal_screenshot.h"
#include "wayland/wlr_screencopy.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// Distinct colours at every pixel: a shifted, scaled or channel-swapped copy
// shows.
QRgb patternAt(int x, int y) { return qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255); }

class PatternWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QImage pattern(size(), QImage::Format_RGB32);
        for (int y = 0; y < pattern.height(); ++y) {
            for (int x = 0; x < pattern.width(); ++x) {
                pattern.setPixel(x, y, patternAt(x, y));
            }
        }
        QPainter(this).drawImage(0, 0, pattern);
    }
};

// Grim's picture of one output, or of the whole desktop.
QImage grimOf(const std::string& output = {}) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grim.png"));
    QStringList arguments;
    if (!output.empty()) {
        arguments << QStringLiteral("-o") << QString::fromStdString(output);
    }
    QProcess grim;
    grim.start(QStringLiteral("grim"), arguments << file);
    if (!grim.waitForFinished(10000) || grim.exitCode() != 0) {
        return {};
    }
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

TEST(ScreencopyOnWayland, EveryOutputIsCopiedPixelForPixelAsGrimTakesIt) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    PatternWindow window;
    window.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);  // presented by the compositor, not only drawn

    const std::optional<std::vector<OutputPicture>> outputs = captureOutputsWithScreencopy();
    ASSERT_TRUE(outputs.has_value()) << "no screencopy";
    ASSERT_EQ(outputs->size(), 2u);
    for (const OutputPicture& output : *outputs) {
        SCOPED_TRACE(output.name);
        EXPECT_EQ(output.picture.size(), output.logical.size() * output.scale) << "every device pixel";
        EXPECT_EQ(output.picture, grimOf(output.name));
    }
    const OutputPicture& first = outputs->at(0).name == "HEADLESS-1" ? outputs->at(0) : outputs->at(1);
    EXPECT_EQ(first.logical, QRect(0, 0, 1280, 720));
    EXPECT_EQ(first.scale, 1);
    // The window fills the first output: its pattern, not a copy of it.
    for (const QPoint p : {QPoint(0, 0), QPoint(17, 3), QPoint(640, 360), QPoint(1279, 719)}) {
        EXPECT_EQ(first.picture.pixel(p), patternAt(p.x(), p.y())) << p.x() << "," << p.y();
    }
    const OutputPicture& second = outputs->at(0).name == "HEADLESS-2" ? outputs->at(0) : outputs->at(1);
    EXPECT_EQ(second.scale, 2);
    EXPECT_EQ(second.logical, QRect(1280, 0, 640, 360));
}

TEST(PortalOnWayland, TheWholeDesktopComesThroughThePortalAsGrimTakesIt) {
    PatternWindow window;
    window.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    const PortalShot shot = takePortalScreenshot(QDBusConnection::sessionBus(), false);
    ASSERT_FALSE(shot.picture.isNull()) << shot.why.toStdString();
    EXPECT_EQ(shot.picture, grimOf());
    // The wlroots portal hands over grim's picture of the whole layout, at
    // the largest scale (the scale-1 output enlarged): only screencopy
    // keeps every output at its own scale.
    EXPECT_EQ(shot.picture.size(), QSize(3840, 1440));
}

}  // namespace
}  // namespace pixvane
