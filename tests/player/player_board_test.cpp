// The board draws no pointer where the recording does not know where the
// pointer was (the desktop drew it into the pixels), at its own size and
// scaled; a known pointer shows as the arrow.
#include "player/player_board.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace pixvane {
namespace {

// Pixels of what the board shows that are not the frame's grey.
int notGrey(PlayerBoard& board) {
    const QImage shown = board.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            count += shown.pixel(x, y) != qRgb(0x80, 0x80, 0x80) ? 1 : 0;
        }
    }
    return count;
}

TEST(PlayerBoard, AnUnknownPointerIsNotDrawnAtAnyScale) {
    constexpr int kW = 60;
    constexpr int kH = 40;
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kW) * kH * 3, 0x80);
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        PlayerBoard board;
        board.setFrame(pixels, kW, kH);
        board.setScale(scale);
        board.showChange(PixelRect{0, 0, kW, kH}, PointerPosition::unknown());
        ASSERT_FALSE(board.grab().isNull());
        EXPECT_EQ(notGrey(board), 0) << "no arrow anywhere, the corner included";
        // The same board with a position: the arrow shows.
        board.showChange(PixelRect{0, 0, 0, 0}, PointerPosition{4, 4});
        EXPECT_GT(notGrey(board), 20);
    }
}

}  // namespace
}  // namespace pixvane
