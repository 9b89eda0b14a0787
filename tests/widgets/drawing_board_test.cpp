#include "widgets/drawing_board.h"

#include "bridge/picture_image.h"
#include "common/little_endian.h"

#include <QtMath>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// 5 x 3 with a different colour at every pixel: catches channel swaps and row order.
QImage asymmetric(int width = 5, int height = 3) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(10 * x + 1, 20 * y + 2, 7 * (x + y) + 3));
        }
    }
    return image;
}

TEST(DrawingBoard, SnapshotIsA24BitBottomUpBmpOfTheBoardsSize) {
    DrawingBoard board;
    board.setContent(asymmetric());
    const PictureBytes bmp = board.BoardSnapshot();
    ASSERT_EQ(bmp.size(), 54u + 16 * 3);  // stride 16: 15 bytes and 1 of padding
    EXPECT_EQ(readLe32(bmp.data() + 18), 5u);
    EXPECT_EQ(readLe32(bmp.data() + 22), 3u);
    EXPECT_EQ(readLe32(bmp.data() + 34), 48u);
    // Pixel (4, 0), the last of the top row, is in the last stored row.
    const std::size_t at = pixelIndex(5, 3, 4, 0);
    EXPECT_EQ(bmp[at + 0], 7 * 4 + 3);  // blue
    EXPECT_EQ(bmp[at + 1], 2);          // green
    EXPECT_EQ(bmp[at + 2], 41);         // red
    EXPECT_EQ(bmp[54 + 15], 0) << "padding";
    // And back again, unchanged.
    EXPECT_EQ(pictureToImage(bmp), asymmetric());
}

TEST(DrawingBoard, ResizeKeepsWhatFitsAndClearBringsBackTheBackground) {
    DrawingBoard board;
    board.setBackgroundColour(Qt::white);
    board.setContent(asymmetric());
    board.resize(7, 2);
    const QImage& content = board.content();
    ASSERT_EQ(content.size(), QSize(7, 2));
    EXPECT_EQ(content.pixel(4, 1), asymmetric().pixel(4, 1));
    EXPECT_EQ(content.pixel(6, 0), qRgb(255, 255, 255));

    board.resize(7, 4);  // the 5 x 3 background fits, so it is shown at its size
    board.setBackgroundPicture(asymmetric());
    board.drawRectangleOutline(0, 0, 6, 1, Qt::red);
    board.clear();
    EXPECT_EQ(board.content().pixel(1, 1), asymmetric().pixel(1, 1));
    EXPECT_EQ(board.content().pixel(6, 1), qRgb(255, 255, 255));
}

TEST(DrawingBoard, OutlineRunsThroughBothCornersInAnyOrder) {
    DrawingBoard board;
    board.setBackgroundColour(Qt::white);
    board.resize(12, 10);
    board.drawRectangleOutline(9, 7, 2, 1, Qt::black);
    const QImage& c = board.content();
    for (const QPoint p :
         {QPoint(2, 1), QPoint(9, 1), QPoint(2, 7), QPoint(9, 7), QPoint(5, 1), QPoint(9, 4)}) {
        EXPECT_EQ(c.pixel(p), qRgb(0, 0, 0)) << p.x() << "," << p.y();
    }
    for (const QPoint p : {QPoint(10, 4), QPoint(5, 8), QPoint(5, 4), QPoint(1, 1)}) {
        EXPECT_EQ(c.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
    }
}

TEST(DrawingBoard, LargerBackgroundIsShownScaledToTheBoard) {
    QImage big(40, 20, QImage::Format_RGB32);
    big.fill(qRgb(0, 0, 255));
    DrawingBoard board;
    board.resize(4, 2);
    board.setBackgroundPicture(big);
    EXPECT_EQ(board.content().size(), QSize(4, 2));
    EXPECT_EQ(board.content().pixel(3, 1), qRgb(0, 0, 255));
}

TEST(DrawingBoard, NegativeExtentsMirror) {
    const QImage picture = asymmetric();
    DrawingBoard board;
    board.resize(5, 3);
    board.drawPictureStretched(picture, 5, 0, -5, 3);
    EXPECT_EQ(board.content(), picture.mirrored(true, false));
    board.drawPictureStretched(picture, 0, 3, 5, -3);
    EXPECT_EQ(board.content(), picture.mirrored(false, true));
    board.drawPictureInverted(picture, 0, 0);
    EXPECT_EQ(board.content().pixel(2, 1), qRgb(255 - 21, 255 - 22, 255 - 24));
}

TEST(DrawingBoard, CopyTakesOnlyWhatLiesInsideBothBoards) {
    DrawingBoard source;
    source.setContent(asymmetric());
    DrawingBoard target;
    target.setBackgroundColour(Qt::black);
    target.resize(4, 4);
    // Asks for more than the source has, partly to the left of it.
    target.copyFrom(source, -1, 1, 10, 10, 0, 0);
    const QImage& got = target.content();
    EXPECT_EQ(got.pixel(0, 0), qRgb(0, 0, 0)) << "left of the source stays as it was";
    EXPECT_EQ(got.pixel(1, 0), asymmetric().pixel(0, 1));
    EXPECT_EQ(got.pixel(3, 1), asymmetric().pixel(2, 2));
    EXPECT_EQ(got.pixel(3, 2), qRgb(0, 0, 0)) << "below the source stays as it was";
    target.copyFrom(source, 0, 0, -5, 3, 0, 0);  // nothing to copy
    EXPECT_EQ(target.content().pixel(1, 0), asymmetric().pixel(0, 1));
}

// A picture board counts in device pixels: under any interface scale its
// content shows one pixel per device pixel and its widget covers the picture
// (an odd size gets a last part pixel of background). Run again at scale 2.
TEST(DrawingBoard, APictureBoardShowsOnePixelPerDevicePixelAtAnyScale) {
    DrawingBoard board;
    board.setDevicePixels(true);
    board.setBackgroundColour(Qt::black);
    const QImage picture = asymmetric(7, 5);
    board.setContent(picture);
    board.show();
    const qreal ratio = board.devicePixelRatioF();
    EXPECT_EQ(board.pixelSize(), QSize(7, 5));
    EXPECT_EQ(board.size(), QSize(qCeil(7 / ratio), qCeil(5 / ratio)));
    const QImage shown = board.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), (QSizeF(board.size()) * ratio).toSize());
    EXPECT_EQ(shown.copy(0, 0, 7, 5), picture);
    // A point of the widget falls on the board pixel under it.
    EXPECT_EQ(board.pixelAt(QPointF(3.5, 2.0)), QPoint(qFloor(3.5 * ratio), qFloor(2.0 * ratio)));
    // Sizes given in pixels keep their meaning.
    board.setPixelSize(QSize(9, 4));
    EXPECT_EQ(board.content().size(), QSize(9, 4));
    EXPECT_EQ(board.content().copy(0, 0, 7, 4), picture.copy(0, 0, 7, 4));
}

TEST(PictureImage, BytesThatHoldNoPictureGiveANullImage) {
    EXPECT_TRUE(pictureToImage(PictureBytes{}).isNull());
    EXPECT_TRUE(pictureToImage(PictureBytes(100, 0x42)).isNull());
}

}  // namespace
}  // namespace pixvane
