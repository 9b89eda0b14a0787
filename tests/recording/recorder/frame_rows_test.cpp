#include <gtest/gtest.h>

#include "recording/recorder/frame_rows.h"
#include "scripted_screen.h"

namespace pixvane {
namespace {

using testing::Bytes;

// Every pixel different, and red, green and blue different from each other,
// so that a swapped channel, a row in the wrong place or a lost pixel at the
// end of a row shows.
QImage asymmetricScreen(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgba((x * 29 + y * 7 + 1) & 0xFF, (x * 3 + y * 61 + 2) & 0xFF,
                                 (x * 17 + y * 5 + 200) & 0xFF, (x * 11 + y) & 0xFF));
        }
    }
    return image;
}

TEST(FrameRows, AreBottomUpBlueGreenRedWhateverTheWidth) {
    // Widths around the four-pixel step of the conversion, and one that
    // makes W * 3 odd.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        for (int width = 1; width <= 9; ++width) {
            for (const int height : {1, 2, 5}) {
                SCOPED_TRACE(::testing::Message() << width << " x " << height << " format " << format);
                const QImage screen = asymmetricScreen(width, height, format);
                Bytes rows(static_cast<std::size_t>(width) * 3 * height, 0xEE);
                ASSERT_TRUE(writeFrameRows(screen, rows));
                EXPECT_EQ(rows, testing::frameRowsByPixel(screen));
            }
        }
    }
}

TEST(FrameRows, RefuseAnotherLayoutOrABufferOfTheWrongSize) {
    const QImage screen = asymmetricScreen(5, 3, QImage::Format_RGB32);
    struct Case {
        const char* what;
        QImage screen;
        std::size_t bufferSize;
    };
    const Case cases[] = {
        {"buffer one byte short", screen, 5 * 3 * 3 - 1},
        {"buffer one byte long", screen, 5 * 3 * 3 + 1},
        {"24-bit picture", screen.convertToFormat(QImage::Format_RGB888), 5 * 3 * 3},
        {"premultiplied alpha", screen.convertToFormat(QImage::Format_ARGB32_Premultiplied), 5 * 3 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes rows(c.bufferSize, 0xEE);
        EXPECT_FALSE(writeFrameRows(c.screen, rows));
        EXPECT_EQ(rows, Bytes(c.bufferSize, 0xEE));
    }
}

}  // namespace
}  // namespace pixvane
