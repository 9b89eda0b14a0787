// Where each output's own pixels go in the one picture of a Wayland desktop.
#include "wayland/output_layout.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// Builds an output whose scale is the integer quotient of device width over logical width, so a
// 640-wide logical area holding 1280 pixels gets scale 2; the picture is left empty, since only
// placement is tested with it.
OutputPicture output(const char* name, QRect logical, QSize pixels) {
    return OutputPicture{name, logical, pixels, pixels.width() / logical.width(), QImage()};
}

// placeOutputs gives each output a rectangle in device pixels, in the order the outputs were
// listed. In the third case, B covers logical 0–1280 with 2560 pixels, so it starts at x 0 and is
// 2560 wide, and A, logically at 1280, is pushed to 2560. In the gap case, the layout is moved so
// its left edge is 0: A lands at 0 and B at 1920 + 100 = 2020, so the 100-pixel gap is kept at
// scale 1.
TEST(OutputLayout, OutputsKeepTheirPixelsAndTheirNeighboursWithoutOverlapping) {
    const struct {
        const char* name;
        std::vector<OutputPicture> outputs;
        std::vector<QRect> places;
    } cases[] = {
        {"one monitor", {output("A", {0, 0, 1920, 1080}, {1920, 1080})}, {{0, 0, 1920, 1080}}},
        {"a scale-2 monitor right of a scale-1 one",
         {output("A", {0, 0, 1280, 720}, {1280, 720}), output("B", {1280, 0, 640, 360}, {1280, 720})},
         {{0, 0, 1280, 720}, {1280, 0, 1280, 720}}},
        {"the scale-2 one on the left, listed second",
         {output("A", {1280, 0, 1280, 720}, {1280, 720}), output("B", {0, 0, 1280, 720}, {2560, 1440})},
         {{2560, 0, 1280, 720}, {0, 0, 2560, 1440}}},
        {"stacked, the lower one of scale 2",
         {output("A", {0, 0, 1920, 1080}, {1920, 1080}), output("B", {0, 1080, 960, 540}, {1920, 1080})},
         {{0, 0, 1920, 1080}, {0, 1080, 1920, 1080}}},
        {"a layout not starting at the origin, with a gap",
         {output("A", {-1920, 0, 1920, 1080}, {1920, 1080}), output("B", {100, 0, 1920, 1080}, {1920, 1080})},
         {{0, 0, 1920, 1080}, {2020, 0, 1920, 1080}}},
        {"three in a row, the middle one of scale 2",
         {output("A", {0, 0, 1000, 500}, {1000, 500}), output("B", {1000, 0, 500, 250}, {1000, 500}),
          output("C", {1500, 0, 1000, 500}, {1000, 500})},
         {{0, 0, 1000, 500}, {1000, 0, 1000, 500}, {2000, 0, 1000, 500}}},
    };
    // Each case is labelled with its name, so a failing expectation says which layout broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeOutputs(c.outputs), c.places);
    }
}

// composeOutputs pastes each output's picture at its placed rectangle. The desktop is 4 + 4 = 8
// pixels wide, since R's 2 logical columns hold 4 device columns. It is max(3, 2) = 3 rows high.
TEST(OutputLayout, TheDesktopPictureHoldsEachOutputWhereItWasPlaced) {
    QImage left(4, 3, QImage::Format_RGB32);
    left.fill(qRgb(200, 0, 0));
    QImage right(4, 2, QImage::Format_RGB32);  // scale 2 over 2x1 logical pixels
    right.fill(qRgb(0, 0, 200));
    std::vector<OutputPicture> outputs{{"L", {0, 0, 4, 3}, {4, 3}, 1, left},
                                       {"R", {4, 0, 2, 1}, {4, 2}, 2, right}};
    const DesktopPicture desktop = composeOutputs(outputs);
    ASSERT_EQ(desktop.picture.size(), QSize(8, 3));
    EXPECT_EQ(desktop.picture.copy(0, 0, 4, 3), left);
    EXPECT_EQ(desktop.picture.copy(4, 0, 4, 2), right);
    // Pixel (5, 2) lies under R's column span but below its two rows, so no output covers it.
    EXPECT_EQ(desktop.picture.pixel(5, 2), qRgb(0, 0, 0)) << "black where no output lies";
    // Each output gets one part, in input order, giving its device-pixel rectangle and its name.
    ASSERT_EQ(desktop.parts.size(), 2u);
    EXPECT_EQ(desktop.parts[1].pixels, QRect(4, 0, 4, 2));
    EXPECT_EQ(desktop.parts[1].monitor, QStringLiteral("R"));
}

// pixelsOfLogical maps a logical rectangle to device pixels of the combined picture. A is scale 2
// and spans device x 0–1280; B starts at logical 640 and device 1280. So logical x 700 is 60 into
// B and maps to 1340. The overhanging window {500, 0, 400, 100} has its centre at x 700, which is
// on B. It is cut to B's part, logical 640–900, giving 260 pixels from 1280. A rectangle on no
// output yields nullopt.
TEST(OutputLayout, AWindowOfTheLayoutIsFoundInItsOutputsDevicePixels) {
    // A scale-2 monitor left of a scale-1 one.
    const std::vector<OutputPicture> outputs{output("A", {0, 0, 640, 360}, {1280, 720}),
                                             output("B", {640, 0, 1280, 720}, {1280, 720})};
    const struct {
        const char* name;
        QRect logical;
        std::optional<QRect> pixels;
    } cases[] = {
        {"on the scale-2 monitor: every device pixel", {100, 50, 300, 200}, QRect(200, 100, 600, 400)},
        {"on the scale-1 monitor, shifted by the other's pixels",
         {700, 10, 300, 200},
         QRect(1340, 10, 300, 200)},
        {"hanging over the edge: cut to the monitor holding its centre",
         {500, 0, 400, 100},
         QRect(1280, 0, 260, 100)},
        {"off every monitor", {5000, 5000, 10, 10}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixelsOfLogical(outputs, c.logical), c.pixels);
    }
}

}  // namespace
}  // namespace pixvane
