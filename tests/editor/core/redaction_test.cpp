#include "editor/core/redaction.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace pixvane {
namespace {

// Red to the left, blue to the right, a green band above, dark below, with
// noise: every side of a box sees something different.
QImage scene(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int noise = (x * 7 + y * 13) % 17;
            picture.setPixel(x, y,
                             qRgb(255 - x * 255 / width, y < height / 4 ? 200 : noise * 3, x * 255 / width));
        }
    }
    return picture;
}

void writeText(QImage& picture, const QRect& box, const QString& text) {
    QPainter painter(&picture);
    painter.fillRect(box, Qt::white);
    painter.setPen(Qt::black);
    QFont font;
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
}

bool sameInside(const QImage& a, const QImage& b, const QRect& box) {
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST(Redaction, APixelatedBoxIsTheSameWhateverItCovered) {
    struct Case {
        const char* what;
        QRect box;
    };
    const Case cases[] = {
        {"inside the picture", QRect(60, 50, 150, 40)},
        {"at the left edge", QRect(0, 50, 150, 40)},
        {"at the top-right corner", QRect(170, 0, 130, 40)},
        {"not a whole number of blocks", QRect(41, 77, 101, 29)},
        {"the whole picture", QRect(0, 0, 300, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage password = scene(300, 200);
        QImage other = password.copy();
        writeText(password, c.box, QStringLiteral("hunter2 密码"));
        writeText(other, c.box, QStringLiteral("s3cret! 口令"));
        ASSERT_FALSE(sameInside(password, other, c.box)) << "the two texts differ before";
        const QImage before = password.copy();
        pixelateFromSurroundings(password, c.box, kSmallestPixelBlock);
        pixelateFromSurroundings(other, c.box, kSmallestPixelBlock);
        EXPECT_TRUE(sameInside(password, other, c.box)) << "nothing of the text is left";
        // The editor's copy of the box, made without touching the picture,
        // is what pixelating in place gives.
        EXPECT_EQ(pixelatedBox(before, c.box, kSmallestPixelBlock), password.copy(c.box));
        // Outside the box, not a pixel changed.
        for (int y = 0; y < password.height(); ++y) {
            for (int x = 0; x < password.width(); ++x) {
                if (!c.box.contains(x, y) && password.pixel(x, y) != before.pixel(x, y)) {
                    FAIL() << "changed outside at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Redaction, BlocksAreWholeAndBlendFromSideToSide) {
    QImage picture = scene(300, 200);
    const QRect box(60, 60, 180, 96);
    // Smaller blocks than the smallest are not made.
    pixelateFromSurroundings(picture, box, 3);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const int bx = box.left() + (x - box.left()) / kSmallestPixelBlock * kSmallestPixelBlock;
            const int by = box.top() + (y - box.top()) / kSmallestPixelBlock * kSmallestPixelBlock;
            ASSERT_EQ(picture.pixel(x, y), picture.pixel(bx, by)) << x << "," << y;
        }
    }
    // Red on the left of the box, blue on its right: the blocks go from one
    // to the other, so the box reads as part of the picture.
    const int middle = box.top() + box.height() / 2;
    const QRgb left = picture.pixel(box.left(), middle);
    const QRgb right = picture.pixel(box.right(), middle);
    EXPECT_GT(qRed(left), qRed(right));
    EXPECT_LT(qBlue(left), qBlue(right));
}

TEST(Redaction, ASolidBoxIsOpaqueAndStaysInThePicture) {
    QImage picture = scene(100, 80);
    const QImage before = picture.copy();
    fillSolidBox(picture, QRect(90, 70, 40, 40), QColor(10, 20, 30));
    EXPECT_EQ(picture.pixel(95, 75), qRgb(10, 20, 30));
    EXPECT_EQ(picture.pixel(99, 79), qRgb(10, 20, 30));
    EXPECT_EQ(picture.pixel(89, 75), before.pixel(89, 75));
    EXPECT_EQ(picture.size(), before.size());
}

}  // namespace
}  // namespace pixvane
