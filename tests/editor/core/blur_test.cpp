#include "editor/core/blur.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// Red all round; inside `box`, black to the left of x = 60 and white from
// it: a sharp edge, and a colour outside that must not bleed in.
QImage edgeInRed(const QRect& box) {
    QImage picture(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb inside = x < 60 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            picture.setPixel(x, y, box.contains(x, y) ? inside : qRgb(255, 0, 0));
        }
    }
    return picture;
}

TEST(Blur, ASharpEdgeTurnsSoftAndNothingComesInFromOutside) {
    const QRect box(20, 10, 80, 60);
    const QImage picture = edgeInRed(box);
    const QImage before = picture.copy();
    const QImage blurred = blurredBox(picture, box);
    ASSERT_EQ(blurred.size(), box.size());
    EXPECT_EQ(picture, before) << "the picture is left as it is";

    for (int y = 0; y < blurred.height(); ++y) {
        int soft = 0;
        int previous = 0;
        for (int x = 0; x < blurred.width(); ++x) {
            const QRgb pixel = blurred.pixel(x, y);
            // Grey, never tinged with the red around the box.
            ASSERT_EQ(qRed(pixel), qGreen(pixel)) << x << "," << y;
            ASSERT_EQ(qGreen(pixel), qBlue(pixel)) << x << "," << y;
            // From black to white without going back.
            ASSERT_GE(qRed(pixel), previous) << x << "," << y;
            previous = qRed(pixel);
            soft += qRed(pixel) > 10 && qRed(pixel) < 245 ? 1 : 0;
        }
        // Far from the edge the box keeps its colours, up to its border.
        EXPECT_EQ(blurred.pixel(0, y), qRgb(0, 0, 0)) << y;
        EXPECT_EQ(blurred.pixel(blurred.width() - 1, y), qRgb(255, 255, 255)) << y;
        EXPECT_GE(soft, 8) << "the edge is spread over several pixels on row " << y;
    }
}

TEST(Blur, TheBoxIsCutToThePicture) {
    const QImage picture = edgeInRed(QRect(20, 10, 80, 60));
    struct Case {
        const char* what;
        QRect box;
        QSize size;
    };
    const Case cases[] = {
        {"over the bottom-right corner", QRect(100, 60, 50, 50), QSize(20, 20)},
        {"the whole picture and more", QRect(-10, -10, 200, 200), QSize(120, 80)},
        {"outside", QRect(200, 0, 10, 10), QSize(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage blurred = blurredBox(picture, c.box);
        EXPECT_EQ(blurred.size(), c.size);
        if (!c.size.isEmpty()) {
            EXPECT_EQ(blurred.format(), QImage::Format_RGB32);
        }
    }
}

}  // namespace
}  // namespace pixvane
