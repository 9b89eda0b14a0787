#include "recording/recorder/frame_rows.h"

#include "scripted_screen.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using testing::Bytes;

// Every pixel different, and red, green and blue different from each other,
// so that a swapped channel, a row in the wrong place or a lost pixel at the
// end of a row shows.
QImage asymmetricScreen(int width, int height, QImage::Format format, int salt = 0) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgba((x * 29 + y * 7 + 1 + salt) & 0xFF, (x * 3 + y * 61 + 2 + salt) & 0xFF,
                                 (x * 17 + y * 5 + 200 + salt) & 0xFF, (x * 11 + y) & 0xFF));
        }
    }
    return image;
}

ScreenFrame frameOf(const QImage& screen, std::vector<QRect> changed) {
    return ScreenFrame{screen.constBits(), static_cast<std::size_t>(screen.bytesPerLine()), screen.size(),
                       std::move(changed)};
}

TEST(FrameRows, AreBottomUpBlueGreenRedWhateverTheWidth) {
    // Widths around the four-pixel step of the conversion, and one that
    // makes W * 3 odd; the top byte of a pixel is dropped.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        for (int width = 1; width <= 9; ++width) {
            for (const int height : {1, 2, 5}) {
                SCOPED_TRACE(::testing::Message() << width << " x " << height << " format " << format);
                const QImage screen = asymmetricScreen(width, height, format);
                Bytes rows(static_cast<std::size_t>(width) * 3 * height, 0xEE);
                std::vector<RowWindow> windows;
                ASSERT_TRUE(writeChangedRows(frameOf(screen, {screen.rect()}), rows, windows));
                EXPECT_EQ(rows, testing::frameRowsByPixel(screen));
                ASSERT_EQ(windows.size(), static_cast<std::size_t>(height));
                for (const RowWindow& w : windows) {
                    EXPECT_EQ(w.first, 0u);
                    EXPECT_EQ(w.end, static_cast<std::uint32_t>(width * 3));
                }
            }
        }
    }
}

TEST(FrameRows, OnlyTheChangedRectanglesAreWritten) {
    constexpr int kW = 13, kH = 7;
    const QImage before = asymmetricScreen(kW, kH, QImage::Format_RGB32);
    const QImage after = asymmetricScreen(kW, kH, QImage::Format_RGB32, 99);
    // Two on the same rows with a gap between them, one alone; rows 5 and 6
    // (screen coordinates) are not touched.
    const std::vector<QRect> changed = {QRect(1, 0, 3, 2), QRect(9, 1, 2, 3), QRect(5, 4, 1, 1)};
    Bytes rows = testing::frameRowsByPixel(before);
    std::vector<RowWindow> windows;
    ASSERT_TRUE(writeChangedRows(frameOf(after, changed), rows, windows));

    QImage expected = before;
    for (const QRect& r : changed) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                expected.setPixel(x, y, after.pixel(x, y));
            }
        }
    }
    EXPECT_EQ(rows, testing::frameRowsByPixel(expected));
    // Per stored row (bottom row of the screen first): the union of what was
    // written on it.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expectedWindows = {
        {0, 0}, {0, 0}, {15, 18}, {27, 33}, {27, 33}, {3, 33}, {3, 12}};
    ASSERT_EQ(windows.size(), expectedWindows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(i);
        if (expectedWindows[i].first == expectedWindows[i].second) {
            EXPECT_GE(windows[i].first, windows[i].end);
        } else {
            EXPECT_EQ(windows[i].first, expectedWindows[i].first);
            EXPECT_EQ(windows[i].end, expectedWindows[i].second);
        }
    }
}

TEST(FrameRows, RefuseAFrameThatDoesNotFit) {
    const QImage screen = asymmetricScreen(5, 3, QImage::Format_RGB32);
    struct Case {
        const char* what;
        ScreenFrame frame;
        std::size_t bufferSize;
    };
    const Case cases[] = {
        {"buffer one byte short", frameOf(screen, {screen.rect()}), 5 * 3 * 3 - 1},
        {"buffer one byte long", frameOf(screen, {screen.rect()}), 5 * 3 * 3 + 1},
        {"change off the screen", frameOf(screen, {QRect(3, 1, 3, 1)}), 5 * 3 * 3},
        {"rows shorter than the width", ScreenFrame{screen.constBits(), 16, screen.size(), {screen.rect()}},
         5 * 3 * 3},
        {"no pixels", ScreenFrame{nullptr, 20, screen.size(), {screen.rect()}}, 5 * 3 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes rows(c.bufferSize, 0xEE);
        std::vector<RowWindow> windows;
        EXPECT_FALSE(writeChangedRows(c.frame, rows, windows));
        EXPECT_EQ(rows, Bytes(c.bufferSize, 0xEE));
    }
}

}  // namespace
}  // namespace pixvane
