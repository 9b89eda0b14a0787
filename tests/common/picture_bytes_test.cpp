/*
 * Checks the in-memory BMP writer and reader against each other. makePicture builds a 24-bit file
 * with a 54-byte header, bmpStride gives the padded row length, readPictureInfo parses the header
 * back, and pixelIndex finds a pixel among the stored rows. The header fields are also read
 * straight from the bytes, so the writer's layout is checked apart from the reader.
 */
#include "common/picture_bytes.h"

#include "common/little_endian.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

struct SizeCase {
    int width, height;
    std::size_t stride, imageSize;
};

TEST(PictureBytes, HeadersAndPaddingFollowTheWidth) {
    // Three bytes a pixel, rounded up to a multiple of four: width 5 gives 15, padded to 16, so 5
    // x 3 holds 48 pixel bytes. A zero width or height gives none.
    const SizeCase cases[] = {
        {1, 1, 4, 4},  {4, 2, 12, 24}, {5, 3, 16, 48}, {7, 1, 24, 24},
        {2, 2, 8, 16}, {0, 5, 0, 0},   {3, 0, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const PictureBytes p = makePicture(c.width, c.height);
        // In the BMP header, offset 2 holds the file size, 10 the pixel offset, 28 the bits a
        // pixel and 34 the pixel-data size.
        ASSERT_EQ(p.size(), 54 + c.imageSize);
        EXPECT_EQ(bmpStride(c.width), c.stride);
        EXPECT_EQ(readLe32(p.data() + 2), 54 + c.imageSize);
        EXPECT_EQ(readLe32(p.data() + 34), c.imageSize);
        EXPECT_EQ(readLe32(p.data() + 10), 54u);
        EXPECT_EQ(readLe16(p.data() + 28), 24);
        PictureInfo info;
        ASSERT_TRUE(readPictureInfo(p, info));
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_TRUE(info.bottomUp);
        EXPECT_EQ(info.stride, c.stride);
    }
}

TEST(PictureBytes, PixelIndexCountsRowsFromTheBottom) {
    // 5 x 3: stride 16; the top row is the last stored row.
    EXPECT_EQ(pixelIndex(5, 3, 0, 2), 54u);
    // Row 0 is stored third, so 54 + 2 * 16 = 86; pixel x = 4 adds 4 * 3 = 12 bytes.
    EXPECT_EQ(pixelIndex(5, 3, 0, 0), 54u + 2 * 16);
    EXPECT_EQ(pixelIndex(5, 3, 4, 0), 54u + 2 * 16 + 12);
}

TEST(PictureBytes, ReaderRefusesWhatItCannotAddress) {
    PictureBytes truncated = makePicture(5, 3);
    truncated.resize(truncated.size() - 1);
    PictureBytes eightBit = makePicture(2, 2);
    writeLe16(eightBit.data() + 28, 8);
    PictureBytes badOffset = makePicture(2, 2);
    writeLe32(badOffset.data() + 10, 1000);
    PictureBytes notBmp = makePicture(2, 2);
    notBmp[0] = 'X';
    PictureBytes topDown = makePicture(2, 2);
    // A negative height at offset 22 marks top-down rows; the reader accepts it and gives its
    // magnitude.
    writeLe32(topDown.data() + 22, static_cast<std::uint32_t>(-2));

    PictureInfo info;
    EXPECT_FALSE(readPictureInfo(truncated, info));
    EXPECT_FALSE(readPictureInfo(eightBit, info));
    EXPECT_FALSE(readPictureInfo(badOffset, info));
    EXPECT_FALSE(readPictureInfo(notBmp, info));
    // Ten zero bytes are shorter than any header.
    EXPECT_FALSE(readPictureInfo(PictureBytes(10, 0), info));
    ASSERT_TRUE(readPictureInfo(topDown, info));
    EXPECT_FALSE(info.bottomUp);
    EXPECT_EQ(info.height, 2);
}

}  // namespace
}  // namespace pixvane
