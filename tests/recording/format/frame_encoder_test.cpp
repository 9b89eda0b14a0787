/*
 * Tests FrameEncoder, which compares each screen buffer of 3 bytes per pixel with the previous one
 * and writes records of a pointer position, a time and spans of changed bytes, handing them to a
 * callback in chunks. EncoderHarness joins an encoder to a sink that keeps every chunk and to a
 * counting clock. Tests change its pixels, call pass(), then flush and parse the chunks back. The
 * cases cover the difference kernels against byte scans, unchanged and pointer-only passes, span
 * and record limits, chunk capacity and clock calls.
 */
#include "recording/format/frame_encoder.h"

#include "recording_test_support.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace pixvane {
namespace {

using testing::Bytes;
using testing::ParsedRecord;

// Collects what an encoder hands out, flushing at the end like finish() does.
struct EncoderHarness {
    // Rows are 3 bytes per pixel with no padding and start all zero; the size is computed in
    // size_t, so wide screens cannot overflow int.
    EncoderHarness(int w, int h, std::size_t requested = recording::kRecordBufferSize)
        : encoder(
              w, h,
              [this](std::span<const std::uint8_t> r) {
                  // Keeps a copy of every chunk and always returns true, so no write ever fails
                  // here.
                  chunks.emplace_back(r.begin(), r.end());
                  return true;
              },
              requested),
          pixels(static_cast<std::size_t>(w) * 3 * h, 0) {}

    PassResult pass(PointerPosition pointer = {}) {
        // The clock answers 10, 20, 30 and so on as it counts its calls, so a record's time shows
        // which call stamped it.
        return encoder.encode(pixels.data(), pointer, [this] { return ++clockCalls * 10; });
    }
    std::vector<ParsedRecord> records() {
        // Records still held in the encoder's buffer reach chunks only after flush.
        encoder.flush();
        std::vector<ParsedRecord> out;
        for (const Bytes& chunk : chunks) {
            // EXPECT rather than ASSERT, because ASSERT can only return from a void function.
            EXPECT_TRUE(testing::parseRecords(chunk, out));
        }
        return out;
    }

    FrameEncoder encoder;
    Bytes pixels;
    std::vector<Bytes> chunks;
    int clockCalls = 0;
};

// Byte-by-byte reference for firstDifference. a and b must differ somewhere, or the scan runs past
// the end, which is why equal pairs are skipped below.
std::size_t naiveFirst(const Bytes& a, const Bytes& b) {
    std::size_t i = 0;
    while (a[i] == b[i]) ++i;
    return i;
}

// Reference for lastDifference, scanning back from the end under the same precondition.
std::size_t naiveLast(const Bytes& a, const Bytes& b) {
    std::size_t i = a.size() - 1;
    while (a[i] == b[i]) --i;
    return i;
}

TEST(FrameEncoderKernels, FindTheSameEndsAsAByteScan) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 4000; ++trial) {
        // Sizes of 1 to 40 in the first 3000 trials hit short tails often, and sizes up to 5000 in
        // the rest cover long runs.
        const std::size_t n = 1 + random() % (trial < 3000 ? 40 : 5000);
        Bytes a(n);
        for (auto& v : a) v = static_cast<std::uint8_t>(random());
        Bytes b = a;
        // One or two differing bytes anywhere, word boundaries included.
        b[random() % n] ^= static_cast<std::uint8_t>(1 + random() % 255);
        if (random() % 2) b[random() % n] ^= 0x80;
        // The second flip can land on the same byte and cancel the first, leaving nothing to find.
        if (a == b) continue;
        const std::size_t first = firstDifference(a.data(), b.data(), n);
        ASSERT_EQ(first, naiveFirst(a, b)) << "n=" << n;
        // lastDifference gets first as the lower bound of its backward search.
        ASSERT_EQ(lastDifference(a.data(), b.data(), first, n), naiveLast(a, b)) << "n=" << n;
    }
}

TEST(FrameEncoderEdgeCases, PointerOnlyPassGivesATenByteRecord) {
    EncoderHarness h(4, 3);
    const PassResult result = h.pass({5, -7});
    // With no pixel change the record is a header only: pointer 5, -7, time 10 from the first
    // clock call, and no spans.
    EXPECT_EQ(result.records, 1);
    EXPECT_EQ(result.spans, 0);
    h.encoder.flush();
    ASSERT_EQ(h.chunks.size(), 1u);
    ASSERT_EQ(h.chunks[0].size(), 10u);
    EXPECT_EQ(readFrameRecord(h.chunks[0].data()), (FrameRecord{5, -7, 10, 0}));
}

TEST(FrameEncoderEdgeCases, BlackScreenWithPointerAtOriginRecordsNothing) {
    EncoderHarness h(16, 9);
    for (int i = 0; i < 5; ++i) {
        // All-zero pixels with the pointer at 0, 0 match the encoder's starting state, so nothing
        // changed and the clock is never asked.
        EXPECT_EQ(h.pass().records, 0);
    }
    h.encoder.flush();
    EXPECT_TRUE(h.chunks.empty());
    EXPECT_EQ(h.clockCalls, 0);
    EXPECT_EQ(h.encoder.lastTime(), 0);
}

// hold() writes a record without change where the recorder asks for one (the
// first picture, the stop), with the pointer of the last record, and nothing
// when a record at that time or later exists already.
TEST(FrameEncoderEdgeCases, HoldRecordsTheUnchangedPictureOnlyWhenItIsLater) {
    EncoderHarness h(4, 3);
    h.pass();  // black, pointer at the origin: nothing
    h.encoder.hold(5);
    h.encoder.hold(5);  // the same moment again: nothing
    h.pixels[7] = 9;
    h.pass(PointerPosition{1, 2});  // a change, recorded at 10
    h.encoder.hold(10);             // not later: nothing
    h.encoder.hold(8);              // earlier: nothing
    h.encoder.hold(250);
    // The three records are hold(5) with pointer 0, 0, the change stamped 10 by the first clock
    // call, and hold(250) carrying that change's pointer 1, 2.
    const std::vector<ParsedRecord> records = h.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].header, (FrameRecord{0, 0, 5, 0}));
    EXPECT_EQ(records[1].header.time, 10);
    EXPECT_EQ(records[1].spans.size(), 1u);
    EXPECT_EQ(records[2].header, (FrameRecord{1, 2, 250, 0}));
    EXPECT_EQ(h.encoder.lastTime(), 250);
}

TEST(FrameEncoderEdgeCases, SpanCoversFirstToLastChangedByteOfTheRow) {
    constexpr int kW = 7;  // W*3 = 21, not a multiple of 4: rows are unpadded
    constexpr int kH = 3;
    constexpr std::size_t kRow = kW * 3;
    struct Case {
        const char* name;
        std::vector<std::size_t> changed;  // offsets in the pixel data
        std::vector<std::pair<std::int32_t, std::int16_t>> spans;
    };
    // A span's position is the byte offset plus 55. Each row gets one span from its first to its
    // last changed byte, with unchanged bytes between included: offsets 47 and 51 in row 2 give
    // position 102 and length 5.
    const std::vector<Case> cases = {
        {"first byte of the screen", {0}, {{55, 1}}},
        {"last byte of the screen", {kRow * kH - 1}, {{static_cast<std::int32_t>(54 + kRow * kH), 1}}},
        {"one byte at a word boundary", {kRow + 8}, {{static_cast<std::int32_t>(55 + kRow + 8), 1}}},
        {"first and last byte of a row",
         {kRow, 2 * kRow - 1},
         {{static_cast<std::int32_t>(55 + kRow), kRow}}},
        {"two rows",
         {3, 2 * kRow + 5, 2 * kRow + 9},
         {{58, 1}, {static_cast<std::int32_t>(55 + 2 * kRow + 5), 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderHarness h(kW, kH);
        // 0xAB differs from the all-zero start, so each listed offset is a change.
        for (std::size_t offset : c.changed) h.pixels[offset] = 0xAB;
        h.pass();
        const auto records = h.records();
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].spans.size(), c.spans.size());
        for (std::size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_EQ(records[0].spans[i].position, c.spans[i].first);
            EXPECT_EQ(records[0].spans[i].length, c.spans[i].second);
        }
    }
}

TEST(FrameEncoderEdgeCases, PreviousImageFollowsEveryPass) {
    EncoderHarness h(5, 2);
    h.pixels[4] = 1;
    EXPECT_EQ(h.pass().spans, 1);
    // Each pass becomes the image the next pass is compared with, so repeating it records nothing,
    // while going back to the start image is a change.
    EXPECT_EQ(h.pass().records, 0) << "same image again";
    h.pixels[4] = 0;  // back to the start image: a change against the previous one
    EXPECT_EQ(h.pass().spans, 1);
    // Moving the pointer alone gives a record with no spans; staying put gives none.
    EXPECT_EQ(h.pass({1, 1}).spans, 0) << "pointer only";
    EXPECT_EQ(h.pass({1, 1}).records, 0);
    EXPECT_EQ(h.records().size(), 3u);
}

TEST(FrameEncoderEdgeCases, RowWindowsNarrowTheSearchButNotTheRecords) {
    // The same passes with and without windows that cover each change with
    // some slack: the records must be byte for byte the same.
    constexpr int kW = 11, kH = 9;
    constexpr std::size_t kRow = kW * 3;
    // A 600-byte request keeps chunks small, so the records are spread over several chunks.
    EncoderHarness whole(kW, kH, 600);
    EncoderHarness windowed(kW, kH, 600);
    std::mt19937 random(3);
    for (int pass = 0; pass < 60; ++pass) {
        std::vector<RowWindow> windows(kH);
        for (int change = 0; change < 3; ++change) {
            const std::size_t row = random() % kH;
            const std::size_t first = random() % kRow;
            // last lies between first and the final byte of the row.
            const std::size_t last = first + random() % (kRow - first);
            for (std::size_t at = first; at <= last; ++at) {
                // A random byte can equal the old one, so the real change may be narrower than the
                // marked range.
                whole.pixels[row * kRow + at] = static_cast<std::uint8_t>(random());
            }
            RowWindow& w = windows[row];
            // The window starts up to 3 bytes before the change, never below 0, and ends up to 3
            // bytes after it, never past the row, so it always covers the change.
            const auto from = static_cast<std::uint32_t>(first - std::min<std::size_t>(first, random() % 4));
            const auto to = static_cast<std::uint32_t>(std::min(kRow, last + 1 + random() % 4));
            // A window counts as set only when first < end; a second change in the same row widens
            // it to cover both.
            w = w.first < w.end ? RowWindow{std::min(w.first, from), std::max(w.end, to)}
                                : RowWindow{from, to};
        }
        windowed.pixels = whole.pixels;
        // The pointer's x cycles from 0 to 3, so some passes also record a pointer move.
        const PointerPosition pointer{static_cast<std::int16_t>(pass % 4), 0};
        const PassResult a = whole.pass(pointer);
        const PassResult b = windowed.encoder.encode(
            windowed.pixels.data(), pointer, [&windowed] { return ++windowed.clockCalls * 10; }, windows);
        ASSERT_EQ(a.spans, b.spans) << "pass " << pass;
    }
    whole.encoder.flush();
    windowed.encoder.flush();
    EXPECT_GT(whole.chunks.size(), 1u);
    // Equal chunk lists mean the same records with the same chunk boundaries.
    EXPECT_EQ(whole.chunks, windowed.chunks);
}

TEST(FrameEncoderLimits, LongRowChangesAreCutInto32767ByteSpans) {
    constexpr int kW = 11'000;  // 33,000 bytes per row
    struct Case {
        const char* name;
        std::size_t first, last;  // changed offsets within row 1
        std::vector<std::int16_t> lengths;
    };
    // Rows are 33,000 bytes: the whole row splits into 32,767 + 233, 100 to 32,866 is exactly
    // 32,767, 0 to 32,767 is 32,768, and 32,760 to 32,780 is 21.
    const std::vector<Case> cases = {
        {"whole row", 0, 32'999, {32'767, 233}},
        {"exactly one span", 100, 100 + 32'766, {32'767}},
        {"one byte over", 0, 32'767, {32'767, 1}},
        {"short change", 32'760, 32'780, {21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderHarness h(kW, 2);
        const std::size_t row = kW * 3;
        // Only the two end bytes change, but the span still covers everything between them.
        h.pixels[row + c.first] = 9;
        h.pixels[row + c.last] = 9;
        h.pass();
        const auto records = h.records();
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].spans.size(), c.lengths.size());
        // The first span starts at 55 + 33,000 + first, and each following span starts where the
        // one before it ended.
        std::int32_t expected = static_cast<std::int32_t>(55 + row + c.first);
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            EXPECT_EQ(records[0].spans[i].position, expected);
            EXPECT_EQ(records[0].spans[i].length, c.lengths[i]);
            expected += c.lengths[i];
        }
    }
}

TEST(FrameEncoderLimits, FrameWithMoreThan32767SpansTakesSeveralRecords) {
    EncoderHarness h(1, 65'535);
    // i | 1 is odd, so every byte differs from the black start; each 3-byte row is one span,
    // 65,535 in all.
    for (std::size_t i = 0; i < h.pixels.size(); ++i) h.pixels[i] = static_cast<std::uint8_t>(i | 1);
    const PassResult result = h.pass({3, 4});
    EXPECT_EQ(result.spans, 65'535);
    // A record holds at most 32,767 spans: 32,767 + 32,767 + 1 = 65,535 gives three records.
    EXPECT_EQ(result.records, 3);
    const auto records = h.records();
    ASSERT_EQ(records.size(), 3u);
    const std::vector<int> counts = {32'767, 32'767, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].header.spanCount, counts[i]);
        EXPECT_EQ(records[i].header.pointerX, 3);
        EXPECT_EQ(records[i].header.pointerY, 4);
    }
    // Spans stay in screen order across the records.
    EXPECT_EQ(records[1].spans.front().position, 55 + 32'767 * 3);
    EXPECT_EQ(records[2].spans.front().position, 55 + 65'534 * 3);
}

TEST(FrameEncoderChunking, ChunksHoldOnlyCompleteRecordsAndNeverOverflow) {
    struct Case {
        const char* name;
        int w, h;
        std::size_t requested;
        int passes;
        bool pointerOnly;
    };
    const std::vector<Case> cases = {
        {"smallest buffer, random changes", 8, 4, 0, 300, false},
        {"small buffer, random changes", 16, 16, 2048, 300, false},
        {"pointer-only records fill the buffer", 4, 4, 0, 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderHarness h(c.w, c.h, c.requested);
        const std::size_t capacity = h.encoder.bufferCapacity();
        // A request of 0 still gives whatever capacity recordBufferCapacity works out for the
        // screen.
        EXPECT_EQ(capacity, recordBufferCapacity(c.w, c.h, c.requested));
        std::mt19937 random(3);
        int recordsWritten = 0;
        for (int p = 0; p < c.passes; ++p) {
            if (!c.pointerOnly) {
                const std::size_t changes = random() % 6;
                // XOR with 0x5A always changes a byte, touching at most 5 bytes per pass.
                for (std::size_t k = 0; k < changes; ++k) h.pixels[random() % h.pixels.size()] ^= 0x5A;
            }
            recordsWritten +=
                h.pass({static_cast<std::int16_t>(p % 3), static_cast<std::int16_t>(p)}).records;
        }
        const auto records = h.records();  // parses every chunk exactly
        // Exact parsing with as many records as the passes reported shows that no record was split
        // across chunks.
        EXPECT_EQ(static_cast<int>(records.size()), recordsWritten);
        EXPECT_GT(h.chunks.size(), 3u);
        for (const Bytes& chunk : h.chunks) {
            EXPECT_FALSE(chunk.empty());
            EXPECT_LE(chunk.size(), capacity);
        }
    }
}

TEST(FrameEncoderChunking, BufferGrowsToHoldAWorstCaseFrame) {
    // The figures for 1920x1080 and 2560x1600 are the sizes a frame needs
    // with its 16-byte margin; 3840x2160 would not fit 16,000,000 bytes.
    struct Case {
        int w, h;
        std::size_t needed;
        std::size_t capacity;
    };
    // In these cases the capacity is the larger of 16,000,000 and the size needed: 6,227,306 and
    // 12,297,626 fit, while 24,896,186 and 39,614,426 become the capacity.
    const std::vector<Case> cases = {
        {1920, 1080, 6'227'306, 16'000'000},
        {2560, 1600, 12'297'626, 16'000'000},
        {3840, 2160, 24'896'186, 24'896'186},
        {11'000, 1200, 39'614'426, 39'614'426},  // two spans per row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(worstCaseFrame(c.w, c.h).bytes + recording::kBufferMargin, c.needed);
        EXPECT_EQ(recordBufferCapacity(c.w, c.h), c.capacity);
    }
}

TEST(FrameEncoderLimits, RecordableScreenSizes) {
    // Sides of 1 to 65,535 pass here, and 65,535 × 10,922 × 3 + 54 = 2,147,319,864 fits in int32,
    // while 10,923 rows give 2,147,516,469, which is past 2,147,483,647.
    const std::vector<std::tuple<int, int, bool>> cases = {
        {1, 1, true},
        {0, 1, false},
        {1, 0, false},
        {-5, 10, false},
        {65'535, 1, true},
        {65'536, 1, false},
        {1, 65'536, false},
        {65'535, 10'922, true},
        {65'535, 10'923, false},  // 54 + W*H*3 would pass the largest int32 position
    };
    for (const auto& [w, h, ok] : cases) {
        EXPECT_EQ(isRecordableScreen(w, h), ok) << w << "x" << h;
    }
}

TEST(FrameEncoderTiming, ClockIsAskedOncePerRecord) {
    EncoderHarness h(3, 3);
    h.pixels[0] = 1;
    h.pass();
    h.pass();
    h.pass({2, 2});
    // The first pass is stamped 10, the repeated image writes nothing and asks nothing, and the
    // pointer move is stamped 20: two records, two clock calls.
    EXPECT_EQ(h.clockCalls, 2);
    EXPECT_EQ(h.encoder.lastTime(), 20);
    const auto records = h.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].header.time, 10);
    EXPECT_EQ(records[1].header.time, 20);
}

}  // namespace
}  // namespace pixvane
