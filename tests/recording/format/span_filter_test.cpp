/*
 * Checks the filter applied to the pixel bytes of frame records. filterSpans replaces each byte of
 * every row span, from the fourth on, by its difference from the byte three places earlier, and
 * leaves the record and span headers alone; unfilterSpans undoes this. Filtering stops at a record
 * whose spans run past the end of the buffer. filterRows filters a whole image row by row, and
 * reachableRows picks the rows that lie within the compression window.
 */
#include "recording/format/span_filter.h"

#include "recording_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace pixvane {
namespace {

using testing::appendRecord;
using testing::appendSpan;
using testing::Bytes;

// Seeded, so each span's contents are the same on every run.
Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

TEST(SpanFilter, SpansComeBackExactlyAndHeadersAreUntouched) {
    // Spans of every length around the three-byte distance and the
    // sixteen-byte step, a record without spans, and a long span.
    Bytes records;
    std::vector<Bytes> spans;
    // Lengths 1 to 40 put spans below, at and past the three-byte distance and two sixteen-byte
    // steps; each length is also its span's seed.
    for (std::size_t length = 1; length <= 40; ++length) {
        spans.push_back(randomBytes(length, static_cast<std::uint32_t>(length)));
    }
    spans.push_back(randomBytes(5000, 99));
    appendRecord(records, FrameRecord{1, 2, 3, static_cast<std::int16_t>(spans.size())});
    for (std::size_t i = 0; i < spans.size(); ++i) {
        appendSpan(records, static_cast<std::int32_t>(55 + i * 6000), spans[i]);
    }
    // A record with no spans follows; the check after the loop needs its bytes to come through
    // unchanged.
    appendRecord(records, FrameRecord{4, 5, 6, 0});

    Bytes filtered = records;
    filterSpans(filtered);
    std::size_t at = recording::kFrameRecordHeaderSize;
    EXPECT_TRUE(
        std::equal(filtered.begin(), filtered.begin() + static_cast<std::ptrdiff_t>(at), records.begin()));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Bytes& original = spans[i];
        EXPECT_TRUE(std::equal(filtered.begin() + static_cast<std::ptrdiff_t>(at),
                               filtered.begin() + static_cast<std::ptrdiff_t>(at + 6),
                               records.begin() + static_cast<std::ptrdiff_t>(at)))
            << "span header " << i;
        at += recording::kRowSpanHeaderSize;
        for (std::size_t k = 0; k < original.size(); ++k) {
            const auto expected =
                static_cast<std::uint8_t>(k < 3 ? original[k] : original[k] - original[k - 3]);
            ASSERT_EQ(filtered[at + k], expected) << "span " << i << " byte " << k;
        }
        at += original.size();
    }
    EXPECT_TRUE(std::equal(filtered.begin() + static_cast<std::ptrdiff_t>(at), filtered.end(),
                           records.begin() + static_cast<std::ptrdiff_t>(at)));
    unfilterSpans(filtered);
    EXPECT_EQ(filtered, records);
}

TEST(SpanFilter, StopsAtARecordThatDoesNotFit) {
    Bytes records;
    appendRecord(records, FrameRecord{0, 0, 1, 2});
    appendSpan(records, 55, randomBytes(10, 1));
    appendSpan(records, 100, randomBytes(10, 2));
    // Dropping four bytes leaves six of the second span's ten bytes, so its header claims more
    // than the buffer holds.
    Bytes cut(records.begin(), records.end() - 4);  // the second span runs past the end
    Bytes filtered = cut;
    filterSpans(filtered);
    // The first span is filtered, the cut one is left alone.
    EXPECT_NE(Bytes(filtered.begin() + 16, filtered.begin() + 26), Bytes(cut.begin() + 16, cut.begin() + 26));
    EXPECT_EQ(Bytes(filtered.begin() + 26, filtered.end()), Bytes(cut.begin() + 26, cut.end()));
}

TEST(SpanFilter, AFilteredRowIsAFilteredWholeRowSpan) {
    // What makes a span that repeats a row of the screen match the reference.
    constexpr std::size_t kRow = 7 * 3;
    const Bytes image = randomBytes(kRow * 4, 5);
    Bytes rows(image.size());
    filterRows(image, kRow, rows);
    for (std::size_t r = 0; r < 4; ++r) {
        Bytes records;
        appendRecord(records, FrameRecord{0, 0, 1, 1});
        appendSpan(records, static_cast<std::int32_t>(55 + r * kRow),
                   Bytes(image.begin() + static_cast<std::ptrdiff_t>(r * kRow),
                         image.begin() + static_cast<std::ptrdiff_t>((r + 1) * kRow)));
        // A span holding row r alone must filter to row r of filterRows, so each row is filtered
        // on its own, starting from its first byte.
        filterSpans(records);
        EXPECT_EQ(Bytes(records.begin() + 16, records.end()),
                  Bytes(rows.begin() + static_cast<std::ptrdiff_t>(r * kRow),
                        rows.begin() + static_cast<std::ptrdiff_t>((r + 1) * kRow)));
    }
}

TEST(SpanFilter, TheReferenceIsTheRowsWithinReach) {
    const std::size_t reach = std::size_t{1} << recording::kZstdWindowLog;
    const Bytes small(1920 * 3 * 1080);
    // The whole 1920-by-1080 screen, at three bytes per pixel, is reachable, so the window holds
    // at least its 6,220,800 bytes.
    EXPECT_EQ(reachableRows(small, 1920 * 3).size(), small.size());
    // A screen larger than the window: whole rows, at the end, within reach.
    const std::size_t row = 16384 * 3;
    const Bytes large(row * 1000);
    const auto reachable = reachableRows(large, row);
    EXPECT_EQ(reachable.size() % row, 0u);
    EXPECT_LE(reachable.size(), reach);
    // With rows of 49,152 bytes, one row more than returned would not fit in the window, so the
    // result is the largest run of whole rows that fits, taken from the end.
    EXPECT_GT(reachable.size() + row, reach);
    EXPECT_EQ(reachable.data() + reachable.size(), large.data() + large.size());
}

}  // namespace
}  // namespace pixvane
