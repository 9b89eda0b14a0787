/*
 * Tests the picture geometry operations against an independent model. Each pixel's landing place
 * is computed from coordinates and written through the fixture helpers, so the expected bytes
 * never share the byte arithmetic of the code under test. Each Transform entry pairs an operation
 * with its landing function and with how it treats header and padding, and expectedResult builds
 * exact bytes from those flags. Further tests pin header fields, source stride handling, in-place
 * and reused outputs, identities, empty sizes and refused inputs, where a refused call must leave
 * the output untouched.
 */
#include "processor/core/geometry.h"

#include "common/little_endian.h"
#include "picture_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pixvane {
namespace {

using test::Rgb;

// Where pixel (x, y) of a W x H picture lands, straight from the definitions.
struct Landing {
    // A pixel position in the result picture, whose width and height are swapped for quarter
    // turns.
    int x, y;
};
using PlaceFn = std::function<Landing(int x, int y, int w, int h)>;

// Lands in the H x W result: for 5 x 3, the top-left (0, 0) lands at (2, 0), the top-right corner
// of the 3-wide result.
Landing clockwise(int x, int y, int, int h) { return {h - 1 - y, x}; }
// For 5 x 3, the top-left (0, 0) lands at (0, 4), the bottom-left of the 3 x 5 result.
Landing counterClockwise(int x, int y, int w, int) { return {y, w - 1 - x}; }
// Both coordinates mirror, so for 5 x 3 the top-left lands at (4, 2).
Landing halfTurn(int x, int y, int w, int h) { return {w - 1 - x, h - 1 - y}; }
Landing leftRight(int x, int y, int w, int) { return {w - 1 - x, y}; }
Landing topBottom(int x, int y, int, int h) { return {x, h - 1 - y}; }

// Moves every pixel of `source` to its landing place in `into`, a picture of
// `intoSize` whose other bytes are already what they should be.
PictureBytes placePixels(const PictureBytes& source, PictureSize size, PictureBytes into,
                         PictureSize intoSize, const PlaceFn& place) {
    // Walks source coordinates, so each source pixel is written once. Since each landing function
    // maps onto all of the result's pixels, every pixel of into is overwritten.
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const Landing to = place(x, y, size.width, size.height);
            test::setPixel(into, intoSize, to.x, to.y, test::pixelAt(source, size, x, y));
        }
    }
    return into;
}

// A distinct picture with a mark in the header's reserved bytes, which a
// copied header keeps and a fresh one does not.
PictureBytes markedPicture(PictureSize size) {
    PictureBytes p = test::distinctPicture(size);
    // QuarterTurnHeaders expects byte 6 to read 0 after a turn, which holds only if the turn
    // writes a new header.
    p[6] = 0x12;
    p[7] = 0x34;
    return p;
}

using GeometryFn = bool (*)(const PictureBytes&, PictureSize, PictureBytes&);

// The two flags decide how expectedResult builds the bytes that are not pixels.
struct Transform {
    const char* name;
    GeometryFn run;
    PlaceFn place;
    bool quarterTurn;   // new size, fresh header, zero padding
    bool freshPadding;  // padding written as zero (turns) or kept (mirrors)
};

// The half-turn keeps size and copied header but zeroes padding; the mirrors keep header and
// padding as they were.
const Transform kTransforms[] = {
    {"RotateClockwise", RotateClockwise, clockwise, true, true},
    {"RotateCounterClockwise", RotateCounterClockwise, counterClockwise, true, true},
    {"Rotate180", Rotate180, halfTurn, false, true},
    {"mirrorLeftRight", mirrorLeftRight, leftRight, false, false},
    {"mirrorTopBottom", mirrorTopBottom, topBottom, false, false},
};

PictureBytes expectedResult(const Transform& t, const PictureBytes& source, PictureSize size) {
    // A quarter turn starts from a new picture of the turned size, with a fresh header and zero
    // padding, so the source's header mark must not survive.
    if (t.quarterTurn) {
        const PictureSize turned{size.height, size.width};
        return placePixels(source, size, makePicture(turned.width, turned.height), turned, t.place);
    }
    // Otherwise the result starts as a copy of the source, keeping the header mark and, for
    // mirrors, the padding mark.
    PictureBytes into = source;
    if (t.freshPadding) {
        for (const std::size_t i : test::paddingPositions(size)) {
            into[i] = 0;
        }
    }
    return placePixels(source, size, into, size, t.place);
}

TEST(Geometry, AgreesWithPixelCoordinatesByteForByte) {
    std::vector<PictureSize> sizes;
    // With rows padded to four bytes, widths 1, 4, 5 and 7 give 1, 0, 1 and 3 padding bytes per
    // row. After a turn, heights 1, 2, 3 and 6 become widths with 1, 2, 3 and 2.
    for (const int w : {1, 4, 5, 7}) {
        for (const int h : {1, 2, 3, 6}) {
            sizes.push_back({w, h});
        }
    }
    // Across the edges of the turns' tiles.
    sizes.insert(sizes.end(), {{33, 65}, {70, 31}, {64, 64}, {97, 2}});
    for (const Transform& t : kTransforms) {
        for (const PictureSize size : sizes) {
            SCOPED_TRACE(testing::Message() << t.name << " " << size.width << "x" << size.height);
            const PictureBytes source = markedPicture(size);
            PictureBytes result;
            // A mismatch stops the test at the first transform and size that show it.
            ASSERT_TRUE(t.run(source, size, result));
            ASSERT_EQ(result, expectedResult(t, source, size));
        }
    }
}

// Turning W x H gives an H x W picture. For 5 x 3, the 3-wide rows hold 9 pixel bytes padded to
// 12; five rows make 60 image bytes, and with the 54-byte header the file is 114 bytes. 4 x 2
// gives rows of 6 padded to 8, then 32 and 86; 1 x 1 gives 4 and 58.
TEST(Geometry, QuarterTurnHeaders) {
    struct Case {
        const char* what;
        GeometryFn run;
        PictureSize size;
        std::uint32_t imageSize, fileSize;
    };
    const Case cases[] = {
        {"5x3 clockwise", RotateClockwise, {5, 3}, 60, 114},
        {"5x3 counter-clockwise", RotateCounterClockwise, {5, 3}, 60, 114},
        {"4x2 counter-clockwise", RotateCounterClockwise, {4, 2}, 32, 86},
        {"4x2 clockwise", RotateClockwise, {4, 2}, 32, 86},
        {"1x1 clockwise", RotateClockwise, {1, 1}, 4, 58},
        {"1x1 counter-clockwise", RotateCounterClockwise, {1, 1}, 4, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBytes turned;
        ASSERT_TRUE(c.run(markedPicture(c.size), c.size, turned));
        ASSERT_EQ(turned.size(), c.fileSize);
        // Header fields sit at fixed offsets: file size at 2, pixel-data size at 34, width at 18
        // and height at 22. The new width is the source height.
        EXPECT_EQ(readLe32(turned.data() + 2), c.fileSize);
        EXPECT_EQ(readLe32(turned.data() + 34), c.imageSize);
        EXPECT_EQ(readLeI32(turned.data() + 18), c.size.height);
        EXPECT_EQ(readLeI32(turned.data() + 22), c.size.width);
        EXPECT_EQ(turned[6], 0) << "the header is made for the new size, not copied";
        // Each of the size.width rows holds 3 * size.height pixel bytes, then zeros.
        const std::size_t stride = c.imageSize / static_cast<std::size_t>(c.size.width);
        for (int row = 0; row < c.size.width; ++row) {
            for (std::size_t j = 3 * static_cast<std::size_t>(c.size.height); j < stride; ++j) {
                // Past the 54-byte header, row by row.
                EXPECT_EQ(turned[54 + row * stride + j], 0);
            }
        }
    }
}

TEST(Geometry, WhereTheTopLeftPixelEnds) {
    const PictureSize size{5, 3};
    const PictureBytes source = test::distinctPicture(size);
    // The corner value is read from the source, so the test does not depend on distinctPicture's
    // formula.
    const Rgb topLeft = test::pixelAt(source, size, 0, 0);
    struct Case {
        const char* what;
        GeometryFn run;
        Landing corner;  // in the result, whose size is given by the turn
    };
    const Case cases[] = {
        {"counter-clockwise: bottom-left", RotateCounterClockwise, {0, 4}},
        {"clockwise: top-right", RotateClockwise, {2, 0}},
        {"half-turn: bottom-right", Rotate180, {4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBytes result;
        ASSERT_TRUE(c.run(source, size, result));
        // Only quarter turns swap the sides; a 5 x 3 source turns into 3 x 5.
        const PictureSize resultSize = c.run == Rotate180 ? size : quarterTurnedSize(size);
        EXPECT_EQ(test::pixelAt(result, resultSize, c.corner.x, c.corner.y), topLeft);
    }
}

TEST(Geometry, OnePixelStaysPut) {
    const PictureSize size{1, 1};
    const PictureBytes source = test::distinctPicture(size);
    for (const Transform& t : kTransforms) {
        SCOPED_TRACE(t.name);
        PictureBytes result;
        ASSERT_TRUE(t.run(source, size, result));
        // A single pixel has only one possible landing place under every transform.
        EXPECT_EQ(test::pixelAt(result, size, 0, 0), test::pixelAt(source, size, 0, 0));
    }
}

// The turns read the source rows as far apart as the pixel-data size field
// says: a snapshot with longer rows than the narrowest layout is read right.
TEST(Geometry, TurnsTakeTheSourceStrideFromTheHeader) {
    const PictureSize size{5, 3};
    const PictureBytes plain = test::distinctPicture(size);
    const std::size_t wideStride = 24;  // 15 pixel bytes + 9 padding
    // Filled with 0xCC so the nine padding bytes per row are not zero, and any use of them as
    // pixels would change the result.
    PictureBytes wide(54 + wideStride * 3, 0xCC);
    // The 54-byte header is copied, then the pixel-data size at offset 34 is rewritten to 72,
    // three rows of 24.
    std::copy(plain.begin(), plain.begin() + 54, wide.begin());
    writeLe32(wide.data() + 34, static_cast<std::uint32_t>(wideStride * 3));
    for (int r = 0; r < 3; ++r) {
        // The plain rows are 16 bytes apart (15 pixel bytes and one padding byte); only the 15
        // pixel bytes go to each wide row.
        std::copy(plain.begin() + 54 + r * 16, plain.begin() + 54 + r * 16 + 15,
                  wide.begin() + 54 + r * wideStride);
    }
    for (const GeometryFn turn : {RotateClockwise, RotateCounterClockwise}) {
        PictureBytes fromWide, fromPlain;
        ASSERT_TRUE(turn(wide, size, fromWide));
        ASSERT_TRUE(turn(plain, size, fromPlain));
        // Equal results mean the turn read rows 24 bytes apart and still wrote the same layout as
        // from the plain picture.
        EXPECT_EQ(fromWide, fromPlain);
    }
    // The half-turn keeps the source's row length, with zero padding.
    PictureBytes half;
    ASSERT_TRUE(Rotate180(wide, size, half));
    ASSERT_EQ(half.size(), wide.size());
    for (int row = 0; row < 3; ++row) {  // stored rows: row 0 is the bottom, y = 2
        for (int x = 0; x < 5; ++x) {
            const std::size_t to =
                54 + static_cast<std::size_t>(row) * wideStride + 3 * static_cast<std::size_t>(x);
            // Result pixel (x, 2 - row) comes from source pixel (4 - x, row).
            const Rgb expected = test::pixelAt(plain, size, 4 - x, row);
            // Stored bytes run blue, green, red, so they are reversed into Rgb order.
            EXPECT_EQ((Rgb{half[to + 2], half[to + 1], half[to]}), expected);
        }
        // Bytes 15 to 23 of each row were 0xCC in the source and must come out as zero.
        for (std::size_t j = 15; j < wideStride; ++j) {
            EXPECT_EQ(half[54 + static_cast<std::size_t>(row) * wideStride + j], 0);
        }
    }
}

TEST(Geometry, InPlaceMatchesACopy) {
    const PictureSize size{7, 5};
    const PictureBytes source = markedPicture(size);
    for (const Transform& t : kTransforms) {
        SCOPED_TRACE(t.name);
        // The in-place call passes the same vector as source and result.
        PictureBytes copy, inPlace = source;
        ASSERT_TRUE(t.run(source, size, copy));
        ASSERT_TRUE(t.run(inPlace, size, inPlace));
        EXPECT_EQ(inPlace, copy);
        // 1000 bytes of 0x77, longer than any result here, must be resized and fully rewritten.
        PictureBytes reused(1000, 0x77);
        ASSERT_TRUE(t.run(source, size, reused));
        EXPECT_EQ(reused, copy);
    }
}

TEST(Geometry, FourQuarterTurnsAndTwoMirrorsAreTheIdentity) {
    const PictureSize size{7, 3};
    // Padding mark 0 matches the zero padding the turns write, so four turns can return exactly
    // the source bytes.
    const PictureBytes source = test::distinctPicture(size, 0);
    for (const GeometryFn turn : {RotateClockwise, RotateCounterClockwise}) {
        PictureBytes p = source;
        PictureSize s = size;
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(turn(p, s, p));
            // The size passed must match the current picture, so it swaps after every turn: 7 x 3,
            // 3 x 7, 7 x 3, 3 x 7, then back to 7 x 3.
            s = quarterTurnedSize(s);
        }
        EXPECT_EQ(p, source);
    }
    for (const GeometryFn mirror : {mirrorLeftRight, mirrorTopBottom}) {
        PictureBytes p;
        ASSERT_TRUE(mirror(source, size, p));
        // Checked first, so a mirror that changed nothing cannot pass the identity check.
        EXPECT_NE(p, source);
        ASSERT_TRUE(mirror(p, size, p));
        EXPECT_EQ(p, source);
    }
}

TEST(Geometry, PendingFlips) {
    const PictureSize size{5, 3};
    const PictureBytes source = markedPicture(size);
    PictureBytes leftRightOnly, topBottomOnly, both;
    ASSERT_TRUE(mirrorLeftRight(source, size, leftRightOnly));
    ASSERT_TRUE(mirrorTopBottom(source, size, topBottomOnly));
    // Both flips means the top-bottom mirror followed by the left-right one.
    ASSERT_TRUE(mirrorLeftRight(topBottomOnly, size, both));
    struct Case {
        bool horizontal, vertical;
        const PictureBytes* expected;
    };
    const Case cases[] = {{false, false, &source},
                          {true, false, &leftRightOnly},
                          {false, true, &topBottomOnly},
                          {true, true, &both}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "horizontal " << c.horizontal << " vertical " << c.vertical);
        PictureBytes flipped;
        // horizontal selects the left-right mirror and vertical the top-bottom one, as the
        // expected pictures show.
        ASSERT_TRUE(ApplyPendingFlips(source, size, c.horizontal, c.vertical, flipped));
        EXPECT_EQ(flipped, *c.expected);
        PictureBytes inPlace = source;
        ASSERT_TRUE(ApplyPendingFlips(inPlace, size, c.horizontal, c.vertical, inPlace));
        EXPECT_EQ(inPlace, *c.expected);
    }
    // Both flips are a half-turn (which writes its padding as zero).
    const PictureBytes zeroPadded = test::distinctPicture(size, 0);
    PictureBytes flipped, turned;
    ASSERT_TRUE(ApplyPendingFlips(zeroPadded, size, true, true, flipped));
    ASSERT_TRUE(Rotate180(zeroPadded, size, turned));
    EXPECT_EQ(flipped, turned);
}

TEST(Geometry, EmptySidesGiveNoPixelsAndNoCrash) {
    for (const PictureSize size : {PictureSize{0, 0}, PictureSize{0, 3}, PictureSize{4, 0}}) {
        // The result must equal makePicture of the result size; for 0 x 3 a turn gives 3 x 0 and a
        // mirror keeps 0 x 3.
        const PictureBytes source = makePicture(size.width, size.height);
        for (const Transform& t : kTransforms) {
            SCOPED_TRACE(testing::Message() << t.name << " " << size.width << "x" << size.height);
            PictureBytes result;
            ASSERT_TRUE(t.run(source, size, result));
            const PictureSize resultSize = t.quarterTurn ? quarterTurnedSize(size) : size;
            EXPECT_EQ(result, makePicture(resultSize.width, resultSize.height));
        }
    }
}

TEST(Geometry, RefusedCalls) {
    const PictureSize size{5, 3};
    const PictureBytes source = test::distinctPicture(size);
    // 40 bytes, shorter than the 54-byte header.
    PictureBytes noHeader(40, 0);
    const PictureBytes cutShort(source.begin(), source.end() - 2);  // into the last pixel
    PictureBytes sizeFieldTooSmall = source;
    writeLe32(sizeFieldTooSmall.data() + 34, 3 * 14);  // rows of 14 bytes cannot hold 5 pixels
    PictureBytes sizeFieldTooLarge = source;
    writeLe32(sizeFieldTooLarge.data() + 34, 3 * 64);  // rows beyond the end

    struct Case {
        const char* what;
        const PictureBytes* picture;
        PictureSize size;
        bool turnsRefuse, mirrorsRefuse;
    };
    // The size passed is the board; 5 x 4 asks for a fourth row that the 5 x 3 picture lacks.
    const Case cases[] = {
        {"negative width", &source, {-5, 3}, true, true},
        {"negative height", &source, {5, -3}, true, true},
        {"no header", &noHeader, size, true, true},
        {"cut short", &cutShort, size, true, true},
        {"board larger than picture", &source, {5, 4}, true, true},
        // Only the turns read the size field; the mirrors follow the width.
        {"size field too small for the width", &sizeFieldTooSmall, size, true, false},
        {"size field larger than the picture", &sizeFieldTooLarge, size, true, false},
    };
    for (const Case& c : cases) {
        for (const Transform& t : kTransforms) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << t.name);
            // Rotate180 is grouped with the turns because it also reads the size field for its row
            // length.
            const bool refuse = t.quarterTurn || t.run == Rotate180 ? c.turnsRefuse : c.mirrorsRefuse;
            // A refused call must leave this sentinel as it was.
            PictureBytes result = {1, 2, 3};
            EXPECT_EQ(t.run(*c.picture, c.size, result), !refuse);
            if (refuse) {
                EXPECT_EQ(result, (PictureBytes{1, 2, 3}));
            }
        }
    }
}

}  // namespace
}  // namespace pixvane
