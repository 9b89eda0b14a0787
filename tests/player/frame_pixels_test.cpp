#include "player/frame_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace pixvane {
namespace {

// 3 x 2 frame, bottom row stored first, blue-green-red; every byte distinct.
//   top row    (stored second): (0x10,0x11,0x12) (0x13,0x14,0x15) (0x16,0x17,0x18)
//   bottom row (stored first):  (0x20,0x21,0x22) (0x23,0x24,0x25) (0x26,0x27,0x28)
const std::vector<std::uint8_t> kPixels = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
                                           0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};

TEST(FramePixels, WholeFrameComesOutTopRowFirstAsRgb) {
    std::vector<std::uint32_t> out(6, 0);
    frameToRgb32(kPixels, 3, 2, PixelRect{0, 0, 3, 2}, out.data(), 3);
    const std::vector<std::uint32_t> expected = {0xFF121110, 0xFF151413, 0xFF181716,
                                                 0xFF222120, 0xFF252423, 0xFF282726};
    EXPECT_EQ(out, expected);
}

TEST(FramePixels, AreaLandsAtTheStartOfEachOutputRowAndLeavesTheRest) {
    constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    std::vector<std::uint32_t> out(8, kUntouched);  // 2 rows of 4 words
    frameToRgb32(kPixels, 3, 2, PixelRect{1, 0, 2, 2}, out.data(), 4);
    const std::vector<std::uint32_t> expected = {0xFF151413, 0xFF181716, kUntouched, kUntouched,
                                                 0xFF252423, 0xFF282726, kUntouched, kUntouched};
    EXPECT_EQ(out, expected);

    std::vector<std::uint32_t> one(1, kUntouched);
    frameToRgb32(kPixels, 3, 2, PixelRect{0, 1, 1, 1}, one.data(), 1);
    EXPECT_EQ(one[0], 0xFF222120u);
}

TEST(FramePixels, SpanAreaCoversTheColumnsOrRowsItWrites) {
    // 4 x 3 frame: rows of 12 bytes; position 55 is the bottom row's first byte.
    struct Case {
        std::int32_t position;
        int length;
        PixelRect area;
    };
    const Case cases[] = {
        {55, 1, {0, 2, 1, 1}},        // first byte of the bottom row
        {58, 3, {1, 2, 1, 1}},        // exactly the second pixel
        {57, 2, {0, 2, 2, 1}},        // red of pixel 0 and blue of pixel 1
        {55 + 12, 12, {0, 1, 4, 1}},  // the middle row, whole
        {55 + 11, 2, {0, 1, 4, 2}},   // over a row end: both rows, whole
        {55, 36, {0, 0, 4, 3}},       // everything
        {90, 1, {3, 0, 1, 1}},        // the very last byte: top row, last pixel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spanArea(c.position, c.length, 4, 3), c.area)
            << "position " << c.position << " length " << c.length;
    }
}

TEST(FramePixels, RectanglesUnite) {
    EXPECT_EQ((PixelRect{1, 1, 2, 2}.united(PixelRect{4, 0, 1, 1})), (PixelRect{1, 0, 4, 3}));
    EXPECT_EQ((PixelRect{}.united(PixelRect{4, 5, 1, 1})), (PixelRect{4, 5, 1, 1}));
    EXPECT_EQ((PixelRect{4, 5, 1, 1}.united(PixelRect{})), (PixelRect{4, 5, 1, 1}));
    EXPECT_TRUE(PixelRect{}.united(PixelRect{}).empty());
}

}  // namespace
}  // namespace pixvane
