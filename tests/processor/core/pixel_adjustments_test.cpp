/*
 * Tests the colour adjustments against worked examples and, byte for byte, against the slow
 * reference formulas. The comparison covers every offset, many sizes, ties in the saturation
 * ranking and every contrast mean. run and expected send one Op value to the fast function and to
 * its reference, so each table-driven test covers all seven operations. Further tests pin the
 * contrast mean and the exact copy at offset zero. Others check that padding and trailing bytes
 * are kept, that in-place and reused work buffers behave, that empty sizes work, and that refused
 * calls leave the work picture alone.
 */
#include "processor/core/pixel_adjustments.h"

#include "adjustment_reference.h"
#include "picture_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixvane {
namespace {

using test::Rgb;
namespace reference = test::reference;

// One value per operation, so table-driven tests can drive the fast code and the reference through
// the same switch.
enum class Op { Saturation, Brightness, Contrast, Red, Green, Blue, Negative };

// Labels for SCOPED_TRACE; "?" is returned only for a value outside the enumerators.
const char* opName(Op op) {
    switch (op) {
        case Op::Saturation:
            return "saturation";
        case Op::Brightness:
            return "brightness";
        case Op::Contrast:
            return "contrast";
        case Op::Red:
            return "red";
        case Op::Green:
            return "green";
        case Op::Blue:
            return "blue";
        case Op::Negative:
            return "negative";
    }
    return "?";
}

// The negative ignores s, and each primary-colour Op picks its ColourChannel here.
bool run(Op op, const PictureBytes& picture, PictureSize size, int s, PictureBytes& work) {
    switch (op) {
        case Op::Saturation:
            return AdjustSaturation(picture, size, s, work);
        case Op::Brightness:
            return AdjustBrightness(picture, size, s, work);
        case Op::Contrast:
            return AdjustContrast(picture, size, s, work);
        case Op::Red:
            return AdjustPrimaryColour(picture, size, s, ColourChannel::Red, work);
        case Op::Green:
            return AdjustPrimaryColour(picture, size, s, ColourChannel::Green, work);
        case Op::Blue:
            return AdjustPrimaryColour(picture, size, s, ColourChannel::Blue, work);
        case Op::Negative:
            return invertColours(picture, size, work);
    }
    return false;
}

// The reference counterpart of run, case for case; the negative again takes no offset.
PictureBytes expected(Op op, const PictureBytes& picture, PictureSize size, int s) {
    switch (op) {
        case Op::Saturation:
            return reference::saturation(picture, size, s);
        case Op::Brightness:
            return reference::brightness(picture, size, s);
        case Op::Contrast:
            return reference::contrast(picture, size, s);
        case Op::Red:
            return reference::primaryColour(picture, size, s, ColourChannel::Red);
        case Op::Green:
            return reference::primaryColour(picture, size, s, ColourChannel::Green);
        case Op::Blue:
            return reference::primaryColour(picture, size, s, ColourChannel::Blue);
        case Op::Negative:
            return reference::negative(picture, size);
    }
    return {};
}

const Op kAllOps[] = {Op::Saturation, Op::Brightness, Op::Contrast, Op::Red,
                      Op::Green,      Op::Blue,       Op::Negative};

// Row-major from y = 0, the top row, so a one-row picture reads left to right like the vectors of
// Example.
std::vector<Rgb> pixelsOf(const PictureBytes& p, PictureSize size) {
    std::vector<Rgb> pixels;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            pixels.push_back(test::pixelAt(p, size, x, y));
        }
    }
    return pixels;
}

// The worked examples, each a one-row picture: the pixels before and after.
struct Example {
    Op op;
    // Ignored for the negative.
    int offset;
    std::vector<Rgb> before;
    std::vector<Rgb> after;
};

TEST(ColourAdjustments, WorkedExamples) {
    // Channel sums 300, 465 and 298 over 4 pixels give 75 + 116.25 + 74.5 = 265.75, and a third of
    // that truncates to 88.
    const std::vector<Rgb> fourPixels = {
        {200, 100, 50}, {0, 255, 128}, {90, 90, 90}, {10, 20, 30}};  // mean 88
    // Saturation at 40 on (250, 120, 30): largest plus smallest is 280, above 255, so the shift is
    // (255 - 250) * 40 / 100 = 2, giving (252, 120, 28). At 10 on (120, 60, 90) the sum 180 is at
    // most 255, so the shift is 60 * 10 / 100 = 6. Contrast 30 around mean 88 sends (0, 255, 128)
    // to -30, 285 and 158, clamped to (1, 254, 158).
    const std::vector<Example> examples = {
        {Op::Saturation, 50, {{200, 100, 50}}, {{225, 100, 25}}},
        {Op::Saturation, 100, {{200, 100, 50}}, {{250, 100, 0}}},
        {Op::Saturation, -50, {{200, 100, 50}}, {{162, 112, 87}}},
        {Op::Saturation, -100, {{200, 100, 50}}, {{125, 125, 125}}},
        {Op::Saturation, 10, {{120, 60, 90}}, {{126, 54, 90}}},
        {Op::Saturation, 40, {{250, 120, 30}}, {{252, 120, 28}}},
        // Grey: red is middle, blue largest, green smallest.
        {Op::Saturation, 50, {{100, 100, 100}}, {{100, 50, 150}}},
        // Green and blue tie: blue ranks largest.
        {Op::Saturation, 30, {{10, 200, 200}}, {{7, 200, 203}}},
        {Op::Saturation, 100, {{0, 0, 0}, {255, 0, 0}}, {{0, 0, 0}, {255, 0, 0}}},
        {Op::Brightness, 1, {{0, 128, 255}}, {{1, 129, 254}}},
        {Op::Brightness, -1, {{0, 128, 255}}, {{1, 127, 254}}},
        {Op::Brightness, 0, {{0, 128, 255}}, {{0, 128, 255}}},
        {Op::Brightness, 100, {{10, 200, 250}}, {{110, 254, 254}}},
        {Op::Brightness, -100, {{10, 200, 250}}, {{1, 100, 150}}},
        {Op::Contrast, 30, fourPixels, {{230, 130, 20}, {1, 254, 158}, {120, 120, 120}, {1, 1, 1}}},
        {Op::Contrast, -50, fourPixels, {{144, 94, 69}, {44, 171, 108}, {89, 89, 89}, {49, 54, 59}}},
        {Op::Contrast, -100, fourPixels, {{88, 88, 88}, {88, 88, 88}, {88, 88, 88}, {88, 88, 88}}},
        {Op::Contrast, 0, fourPixels, fourPixels},
        // Mean 100: the pixel at the mean moves up like those above it.
        {Op::Contrast,
         10,
         {{50, 50, 50}, {150, 150, 150}, {100, 100, 100}},
         {{40, 40, 40}, {160, 160, 160}, {110, 110, 110}}},
        // No shortcut at 0 for a primary colour: the channel is still clamped.
        {Op::Red, 0, {{0, 128, 255}}, {{1, 128, 255}}},
        {Op::Blue, 0, {{0, 128, 255}}, {{0, 128, 254}}},
        {Op::Green, 0, {{0, 128, 255}}, {{0, 128, 255}}},
        {Op::Red, 100, {{200, 0, 0}}, {{254, 0, 0}}},
        {Op::Green, -100, {{0, 50, 0}}, {{0, 1, 0}}},
        {Op::Blue, 30, {{10, 20, 30}}, {{10, 20, 60}}},
        {Op::Negative, 0, {{0, 128, 255}, {10, 20, 30}}, {{255, 127, 0}, {245, 235, 225}}},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(std::string(opName(e.op)) + " at " + std::to_string(e.offset));
        const PictureBytes picture = test::rowPicture(e.before);
        // Width from the number of pixels and height 1, the layout rowPicture builds.
        const PictureSize size{static_cast<int>(e.before.size()), 1};
        PictureBytes work;
        ASSERT_TRUE(run(e.op, picture, size, e.offset, work));
        // Compared as pixel lists, so a failure prints Rgb values rather than raw bytes.
        EXPECT_EQ(pixelsOf(work, size), e.after);
    }
}

TEST(ColourAdjustments, ContrastMeanLevel) {
    const std::vector<Rgb> fourPixels = {{200, 100, 50}, {0, 255, 128}, {90, 90, 90}, {10, 20, 30}};
    // contrastMeanLevel returns an optional; here its value must be 88, as worked out for the same
    // four pixels.
    EXPECT_EQ(contrastMeanLevel(test::rowPicture(fourPixels), {4, 1}), 88);

    // One black pixel among 99 white ones: 252.45 truncates to 252.
    const PictureSize tenByTen{10, 10};
    PictureBytes mostlyWhite = makePicture(10, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            test::setPixel(mostlyWhite, tenByTen, x, y, x == 3 && y == 7 ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
        }
    }
    // Each channel sums 99 * 255 = 25,245 over 100 pixels.
    EXPECT_EQ(contrastMeanLevel(mostlyWhite, tenByTen), 252);

    // No value for a picture without pixels, nor for a size larger than the bytes hold (3 x 3
    // asked of a 2 x 2 picture).
    EXPECT_FALSE(contrastMeanLevel(makePicture(0, 3), {0, 3}).has_value());
    EXPECT_FALSE(contrastMeanLevel(makePicture(2, 2), {3, 3}).has_value());
}

TEST(ColourAdjustments, ContrastMeanOfWidePictures) {
    // Wide rows run through the per-position lanes in several blocks; narrow
    // ones only through the tail. The means must not depend on the path.
    const PictureSize sizes[] = {{1, 1}, {15, 3}, {16, 2}, {17, 2}, {70001, 1}, {333, 7}};
    std::uint32_t seed = 1;
    for (const PictureSize size : sizes) {
        // Full, light, dark and an almost constant 90..91 range, where the mean falls between two
        // integers.
        for (const auto& [lo, hi] :
             {std::pair{0, 255}, std::pair{200, 255}, std::pair{0, 40}, std::pair{90, 91}}) {
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " values " << lo << ".." << hi);
            // ++seed gives each size and range its own picture.
            const PictureBytes p = test::randomPicture(size, ++seed, lo, hi);
            EXPECT_EQ(contrastMeanLevel(p, size), reference::meanLevel(p, size));
        }
    }
}

// Every adjustment against its reference on small asymmetric pictures, for
// every offset; the padding holds random bytes and must come through as is.
TEST(ColourAdjustments, AgreeWithReferenceForEveryOffset) {
    // Widths 1, 4, 5, 7 and 21 have 1, 0, 1, 3 and 1 padding bytes per row.
    const PictureSize sizes[] = {{1, 1}, {4, 2}, {5, 3}, {7, 2}, {21, 3}};
    std::uint32_t seed = 100;
    for (const PictureSize size : sizes) {
        const PictureBytes picture = test::randomPicture(size, ++seed);
        for (const Op op : kAllOps) {
            // Every offset from -kMaxAdjustOffset to kMaxAdjustOffset, both ends included.
            for (int s = -kMaxAdjustOffset; s <= kMaxAdjustOffset; ++s) {
                SCOPED_TRACE(testing::Message()
                             << opName(op) << " at " << s << " on " << size.width << "x" << size.height);
                PictureBytes work;
                ASSERT_TRUE(run(op, picture, size, s, work));
                // ASSERT ends the test at the first mismatch, so one difference is not reported
                // again for many offsets.
                ASSERT_EQ(work, expected(op, picture, size, s));
            }
        }
    }
}

// Saturation's ranking is all about ties: every triple of values from a set
// rich in equal, neighbouring and extreme values, at every offset.
TEST(ColourAdjustments, SaturationRankingOfTiesAndExtremes) {
    // Twelve values give 12 * 12 * 12 = 1728 triples, covering every tie pattern among them.
    const int values[] = {0, 1, 2, 50, 100, 127, 128, 129, 200, 253, 254, 255};
    std::vector<Rgb> pixels;
    for (int r : values) {
        for (int g : values) {
            for (int b : values) {
                pixels.push_back({r, g, b});
            }
        }
    }
    // 1728 pixels as 37 x 47 (the rest black): rows that are not a whole
    // number of 16-pixel chunks.
    const PictureSize size{37, 47};
    PictureBytes picture = makePicture(size.width, size.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Filled row-major: pixel i goes to column i % 37 of row i / 37.
        test::setPixel(picture, size, static_cast<int>(i) % size.width, static_cast<int>(i) / size.width,
                       pixels[i]);
    }
    for (int s = -kMaxAdjustOffset; s <= kMaxAdjustOffset; ++s) {
        SCOPED_TRACE(testing::Message() << "offset " << s);
        PictureBytes work;
        ASSERT_TRUE(AdjustSaturation(picture, size, s, work));
        ASSERT_EQ(work, reference::saturation(picture, size, s));
    }
}

// The change pass of contrast for every channel value, every mean and every
// offset: the integer forms of the fast code against the double formulas.
TEST(ColourAdjustments, ContrastChangeForEveryValueMeanAndOffset) {
    const PictureSize size{256, 1};
    PictureBytes picture = makePicture(size.width, size.height);
    for (int v = 0; v < 256; ++v) {
        // Red runs 0..255 and green the reverse. Blue is 7 * v mod 256, which also hits each value
        // once because 7 is odd. So every value meets every mean in every channel.
        test::setPixel(picture, size, v, 0, {v, 255 - v, (v * 7) % 256});
    }
    PictureBytes work;
    // Means 0..255 are passed explicitly, since measured means would cover only a few.
    for (int m = 0; m < 256; ++m) {
        for (int s = -kMaxAdjustOffset; s <= kMaxAdjustOffset; ++s) {
            SCOPED_TRACE(testing::Message() << "mean " << m << " offset " << s);
            ASSERT_TRUE(adjustContrastAround(picture, size, s, m, work));
            ASSERT_EQ(work, reference::contrastAround(picture, size, s, m));
        }
    }
}

// Larger pictures whose mean sits anywhere from dark to light, so contrast
// meets many means through its own measurement.
TEST(ColourAdjustments, ContrastAgreesAcrossBrightnessRanges) {
    // 67 pixels per row make 201 pixel bytes, padded to 204.
    const PictureSize size{67, 5};
    std::uint32_t seed = 7;
    // Dark, full, middle and light ranges put the measured mean low, central, mid and high.
    for (const auto& [lo, hi] :
         {std::pair{0, 30}, std::pair{0, 255}, std::pair{100, 160}, std::pair{220, 255}}) {
        const PictureBytes picture = test::randomPicture(size, ++seed, lo, hi);
        // Offsets at both ends and on either side of 0 and of -50.
        for (const int s : {-100, -99, -51, -50, -1, 1, 33, 100}) {
            SCOPED_TRACE(testing::Message() << "values " << lo << ".." << hi << " offset " << s);
            PictureBytes work;
            ASSERT_TRUE(AdjustContrast(picture, size, s, work));
            ASSERT_EQ(work, reference::contrast(picture, size, s));
        }
    }
}

TEST(ColourAdjustments, OffsetZeroHandsBackAnExactCopy) {
    const PictureSize size{5, 3};
    // Values 0 and 255 would be clamped by anything that ran the formula.
    PictureBytes picture = test::distinctPicture(size);
    test::setPixel(picture, size, 0, 0, {0, 255, 0});
    test::setPixel(picture, size, 4, 2, {255, 0, 255});
    // Primary colours clamp even at 0 and the negative takes no offset, so only these three
    // promise an exact copy at 0.
    for (const Op op : {Op::Saturation, Op::Brightness, Op::Contrast}) {
        SCOPED_TRACE(opName(op));
        PictureBytes work;
        ASSERT_TRUE(run(op, picture, size, 0, work));
        EXPECT_EQ(work, picture);
    }
}

// A 5-pixel row has one padding byte. Every row must be treated alike, the
// padding must stay, and the last pixel of the top row (the last one stored)
// must be adjusted like the rest.
TEST(ColourAdjustments, RowsPaddingAndLastPixel) {
    const PictureSize size{5, 3};
    const std::vector<Rgb> row = {{0, 128, 255}, {10, 20, 30}, {200, 100, 50}, {1, 2, 3}, {250, 5, 128}};
    PictureBytes picture = makePicture(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            test::setPixel(picture, size, x, y, row[static_cast<std::size_t>(x)]);
        }
    }
    const auto padding = test::paddingPositions(size);
    // A 5-pixel row holds 15 bytes padded to 16: one padding byte in each of the 3 rows.
    ASSERT_EQ(padding.size(), 3u);
    for (const std::size_t i : padding) {
        picture[i] = 0xEE;  // 0xEE + s would be clamped or moved by any pixel formula
    }
    for (const Op op : kAllOps) {
        SCOPED_TRACE(opName(op));
        PictureBytes work;
        ASSERT_TRUE(run(op, picture, size, 37, work));
        for (const std::size_t i : padding) {
            EXPECT_EQ(work[i], 0xEE) << "padding at byte " << i;
        }
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                // Every row must equal the bottom row, y = size.height - 1, which is stored first.
                EXPECT_EQ(test::pixelAt(work, size, x, y), test::pixelAt(work, size, x, size.height - 1));
            }
        }
        EXPECT_NE(test::pixelAt(work, size, 4, 0), row[4]) << "last stored pixel was not adjusted";
    }
}

TEST(ColourAdjustments, WidthMultipleOfFourHasNoPaddingToSkip) {
    const PictureSize size{4, 2};
    const PictureBytes picture = test::distinctPicture(size);
    // 4 pixels of 3 bytes fill a 12-byte row exactly, so the 2 rows take 24 bytes after the
    // 54-byte header.
    ASSERT_EQ(picture.size(), 54u + 3 * 4 * 2);
    PictureBytes work;
    ASSERT_TRUE(invertColours(picture, size, work));
    for (std::size_t i = 54; i < picture.size(); ++i) {
        // With no padding, every byte after the header is a channel and must be inverted.
        EXPECT_EQ(work[i], 255 - picture[i]) << "byte " << i;
    }
}

// In place (work is the picture) and into a reused work picture of another
// length and content must give the same bytes as into a fresh one.
TEST(ColourAdjustments, InPlaceAndReusedWorkMatchAFreshCopy) {
    const PictureSize size{7, 3};
    const PictureBytes picture = test::randomPicture(size, 42);
    for (const Op op : kAllOps) {
        for (const int s : {-60, 0, 45}) {
            SCOPED_TRACE(testing::Message() << opName(op) << " at " << s);
            PictureBytes fresh;
            ASSERT_TRUE(run(op, picture, size, s, fresh));

            PictureBytes inPlace = picture;
            // work and picture are the same vector here.
            ASSERT_TRUE(run(op, inPlace, size, s, inPlace));
            EXPECT_EQ(inPlace, fresh);

            // A 3-byte buffer and one 100 bytes longer than needed must both end exactly like the
            // fresh result, length included.
            for (const std::size_t length : {std::size_t{3}, picture.size() + 100}) {
                PictureBytes reused(length, 0x5C);
                ASSERT_TRUE(run(op, picture, size, s, reused));
                EXPECT_EQ(reused, fresh);
            }
        }
    }
}

TEST(ColourAdjustments, BytesAfterThePixelsAreCopied) {
    const PictureSize size{5, 2};
    PictureBytes picture = test::distinctPicture(size);
    // Five bytes after the last row, outside the pixel rows.
    picture.insert(picture.end(), {1, 2, 3, 4, 5});
    for (const Op op : kAllOps) {
        SCOPED_TRACE(opName(op));
        PictureBytes work;
        ASSERT_TRUE(run(op, picture, size, 20, work));
        ASSERT_EQ(work.size(), picture.size());
        // The trailing bytes come through unchanged while the pixels before them are adjusted.
        EXPECT_TRUE(std::equal(picture.end() - 5, picture.end(), work.end() - 5));
    }
}

TEST(ColourAdjustments, EmptySidesGiveAnUnchangedCopy) {
    for (const PictureSize size : {PictureSize{0, 0}, PictureSize{0, 4}, PictureSize{6, 0}}) {
        const PictureBytes picture = makePicture(size.width, size.height);
        for (const Op op : kAllOps) {
            SCOPED_TRACE(testing::Message() << opName(op) << " " << size.width << "x" << size.height);
            // Prefilled, so an untouched work picture would show; it must become the unchanged
            // copy.
            PictureBytes work = {9, 9};
            // Offset -30 would move any pixel if there were one.
            ASSERT_TRUE(run(op, picture, size, -30, work));
            EXPECT_EQ(work, picture);
        }
    }
}

// Bad calls are refused and leave the work picture alone.
TEST(ColourAdjustments, RefusedCalls) {
    const PictureSize size{5, 3};
    const PictureBytes picture = test::distinctPicture(size);
    PictureBytes cutShort = picture;
    // 54 + 16 * 2 + 14 = 100 bytes: two full rows, then 14 of the top row's 15 pixel bytes.
    cutShort.resize(54 + 16 * 2 + 14);  // one byte short of the last pixel
    PictureBytes justLongEnough = picture;
    // 101 bytes end right after the last pixel, and this is accepted: the final row's padding is
    // not required.
    justLongEnough.resize(54 + 16 * 2 + 15);  // the top row's padding is missing

    struct Case {
        const char* what;
        const PictureBytes* picture;
        PictureSize size;
        int offset;
        bool accepted;
    };
    // The size passed may be smaller than the picture: 2 x 2 is accepted, and the reference is run
    // with the same size.
    const Case cases[] = {
        {"offset 101", &picture, size, 101, false},
        {"offset -101", &picture, size, -101, false},
        {"negative width", &picture, {-1, 3}, 10, false},
        {"negative height", &picture, {5, -3}, 10, false},
        {"board larger than picture", &picture, {5, 4}, 10, false},
        {"picture cut into the last pixel", &cutShort, size, 10, false},
        {"last row without padding", &justLongEnough, size, 10, true},
        {"board smaller than picture", &picture, {2, 2}, 10, true},
    };
    for (const Case& c : cases) {
        for (const Op op : kAllOps) {
            if (op == Op::Negative && (c.offset > 100 || c.offset < -100)) {
                continue;  // the negative takes no offset
            }
            SCOPED_TRACE(testing::Message() << c.what << ", " << opName(op));
            // Prefilled sentinel: a refused call must leave it as it was.
            PictureBytes work = {7, 7, 7};
            EXPECT_EQ(run(op, *c.picture, c.size, c.offset, work), c.accepted);
            if (c.accepted) {
                // Accepted cases are checked against the reference with the same size and offset.
                EXPECT_EQ(work, expected(op, *c.picture, c.size, c.offset));
            } else {
                EXPECT_EQ(work, (PictureBytes{7, 7, 7}));
            }
        }
    }
    PictureBytes work;
    // The mean passed to adjustContrastAround must lie in 0..255; 256 and -1 are refused.
    EXPECT_FALSE(adjustContrastAround(picture, size, 10, 256, work));
    EXPECT_FALSE(adjustContrastAround(picture, size, 10, -1, work));
}

TEST(ColourAdjustments, NegativeTwiceIsTheIdentity) {
    const PictureSize size{7, 4};
    const PictureBytes picture = test::randomPicture(size, 3);
    PictureBytes once, twice;
    ASSERT_TRUE(invertColours(picture, size, once));
    ASSERT_TRUE(invertColours(once, size, twice));
    // Checked first, so an inversion that changed nothing cannot pass.
    EXPECT_NE(once, picture);
    // Header and padding come through both times, so the whole buffer must come back, not just the
    // pixels.
    EXPECT_EQ(twice, picture);
}

}  // namespace
}  // namespace pixvane
