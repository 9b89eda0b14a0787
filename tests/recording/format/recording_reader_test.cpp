// The reader on files that the writer would never produce: layout errors,
// hand-made chunks that break one rule each, and the separator splitting.

#include "recording/format/recording_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/little_endian.h"
#include "recording_test_support.h"

namespace pixvane {
namespace {

using testing::appendRecord;
using testing::appendSpan;
using testing::appendSpanHeader;
using testing::Bytes;
using testing::bytesOf;

constexpr int kW = 4;
constexpr int kH = 3;
constexpr std::int32_t kLastPosition = 54 + kW * kH * 3;  // 90

Bytes goodChunk(std::int16_t x, std::uint8_t value) {
    Bytes raw;
    appendRecord(raw, FrameRecord{x, 0, x * 100, 1});
    appendSpan(raw, 55 + x, Bytes(3, value));
    return raw;
}

Bytes validFile() { return testing::assembleFile(kW, kH, 300, {goodChunk(1, 0x11), goodChunk(2, 0x22)}); }

TEST(RecordingReaderOpen, RefusesFilesWhoseLayoutIsBroken) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        ReadError error;
    };
    const std::size_t runtimeSize = defaultPlayerRuntime().size();
    const std::vector<Case> cases = {
        {"empty file", [](Bytes& f) { f.clear(); }, ReadError::NoPlayerRuntime},
        {"last byte missing", [](Bytes& f) { f.pop_back(); }, ReadError::NoPlayerRuntime},
        {"signature damaged", [](Bytes& f) { f.back() ^= 1; }, ReadError::NoPlayerRuntime},
        {"runtime length beyond the file",
         [](Bytes& f) { writeLe32(f.data() + f.size() - 12, static_cast<std::uint32_t>(f.size() + 1)); },
         ReadError::NoPlayerRuntime},
        {"runtime length below its footer", [](Bytes& f) { writeLe32(f.data() + f.size() - 12, 11); },
         ReadError::NoPlayerRuntime},
        {"second marker damaged", [=](Bytes& f) { f[f.size() - runtimeSize - 1] = 'x'; },
         ReadError::NoSectionMarker},
        {"nothing but the runtime", [=](Bytes& f) { f.erase(f.begin(), f.end() - runtimeSize); },
         ReadError::NoSectionMarker},
        {"no first marker anywhere",
         [](Bytes& f) {
             for (auto& b : f) {
                 if (b == '@') b = '!';
             }
             const std::string_view m = recording::kSectionMarker;
             std::copy(m.begin(), m.end(),
                       f.end() - static_cast<std::ptrdiff_t>(defaultPlayerRuntime().size() + 6));
         },
         ReadError::NoSectionMarker},
        {"width 0", [=](Bytes& f) { writeLe16(f.data() + f.size() - runtimeSize - 6 - 54 + 18, 0); },
         ReadError::BadScreenSize},
        {"height 0", [=](Bytes& f) { writeLe16(f.data() + f.size() - runtimeSize - 6 - 54 + 22, 0); },
         ReadError::BadScreenSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = validFile();
        c.damage(file);
        RecordingReader reader;
        EXPECT_EQ(reader.open(file), c.error);
    }
}

TEST(RecordingReaderOpen, HonoursTheFrameSizeLimit) {
    const Bytes file = validFile();
    RecordingReader reader;
    EXPECT_EQ(reader.open(file, ReaderLimits{frameImageSize(kW, kH) - 1}), ReadError::BadScreenSize);
    ASSERT_EQ(reader.open(file, ReaderLimits{frameImageSize(kW, kH)}), ReadError::None);
    EXPECT_EQ(reader.width(), kW);
    EXPECT_EQ(reader.height(), kH);
    EXPECT_EQ(reader.duration(), 300);
}

// Reads the whole file, expecting exactly the records of the two good chunks.
void expectOnlyGoodChunksPlay(const Bytes& file, std::size_t malformed, const ReaderLimits& limits = {}) {
    RecordingReader reader;
    ASSERT_EQ(reader.open(file, limits), ReadError::None);
    std::vector<std::int16_t> xs;
    while (const auto record = reader.nextRecord()) {
        xs.push_back(record->pointerX);
    }
    EXPECT_EQ(xs, (std::vector<std::int16_t>{1, 2}));
    EXPECT_EQ(reader.malformedChunks(), malformed);
    Bytes expected(kW * kH * 3, 0);
    std::fill_n(expected.begin() + 1, 3, 0x11);
    std::fill_n(expected.begin() + 2, 3, 0x22);
    const auto pixels = reader.pixels();
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), expected.begin(), expected.end()));
}

TEST(RecordingReaderChunks, MalformedChunkYieldsNoRecordsAndReadingGoesOn) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> build;  // appended to a valid first record
    };
    const std::vector<Case> cases = {
        {"record header cut short", [](Bytes& r) { r.resize(r.size() + 7, 0); }},
        {"fewer spans than counted",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 2});
             appendSpan(r, 60, Bytes(2, 0xEE));
         }},
        {"span header cut short",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             r.resize(r.size() + 4, 0);
         }},
        {"span data past the end",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             appendSpanHeader(r, 60, 5);
             r.resize(r.size() + 4, 0xEE);
         }},
        {"span on the header bytes",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             appendSpan(r, 54, Bytes(1, 0xEE));
         }},
        {"span at position 0",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             appendSpan(r, 0, Bytes(1, 0xEE));
         }},
        {"negative position",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             appendSpan(r, -2'000'000'000, Bytes(1, 0xEE));
         }},
        {"span past the last pixel",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             appendSpan(r, kLastPosition, Bytes(2, 0xEE));
         }},
        {"largest position",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             appendSpan(r, INT32_MAX, Bytes(1, 0xEE));
         }},
        {"zero length",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             appendSpanHeader(r, 60, 0);
         }},
        {"negative length",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             appendSpanHeader(r, 60, -3);
             r.resize(r.size() + 3, 0xEE);
         }},
        {"negative span count",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, -1});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad;
        appendRecord(bad, FrameRecord{8, 8, 8, 1});
        appendSpan(bad, 56, Bytes(4, 0xDD));  // would show if the chunk were half applied
        c.build(bad);
        const Bytes file = testing::assembleFile(kW, kH, 300, {goodChunk(1, 0x11), bad, goodChunk(2, 0x22)});
        expectOnlyGoodChunksPlay(file, 1);
    }
}

TEST(RecordingReaderChunks, SpanEndingOnTheLastPixelByteApplies) {
    Bytes raw;
    appendRecord(raw, FrameRecord{0, 0, 1, 2});
    appendSpan(raw, 55, Bytes(1, 0x01));
    appendSpan(raw, kLastPosition - 1, Bytes(2, 0x02));
    RecordingReader reader;
    const Bytes file = testing::assembleFile(kW, kH, 1, {raw});
    ASSERT_EQ(reader.open(file), ReadError::None);
    ASSERT_TRUE(reader.nextRecord().has_value());
    EXPECT_EQ(reader.pixels().front(), 0x01);
    EXPECT_EQ(reader.frameImage()[kLastPosition - 2], 0x02);
    EXPECT_EQ(reader.frameImage().back(), 0x02);
}

TEST(RecordingReaderChunks, PiecesThatAreNoChunkOfOursAreSkipped) {
    struct Case {
        const char* name;
        Bytes piece;  // escaped bytes put between the two good chunks
        ReaderLimits limits;
    };
    Bytes twoFrames;
    {
        const Bytes once = testing::assembleFile(kW, kH, 0, {goodChunk(3, 0x33)});
        RecordingLayout layout;
        EXPECT_EQ(locateRecording(once, layout), ReadError::None);
        twoFrames.assign(once.begin() + static_cast<std::ptrdiff_t>(layout.chunkRegion.offset),
                         once.begin() + static_cast<std::ptrdiff_t>(layout.chunkRegion.offset +
                                                                    layout.chunkRegion.size - 3));
        const Bytes copy = twoFrames;
        twoFrames.insert(twoFrames.end(), copy.begin(), copy.end());
    }
    const std::vector<Case> cases = {
        {"plain text", bytesOf("not compressed"), {}},
        {"two zstd frames in one piece", twoFrames, {}},
        {"two stray pipes", bytesOf("ab||cd"), {}},
        {"chunk larger than the reader allows", {}, ReaderLimits{recording::kMaxFrameImageSize, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file =
            testing::assembleFile(kW, kH, 300, {goodChunk(1, 0x11), goodChunk(3, 0x33), goodChunk(2, 0x22)});
        if (!c.piece.empty()) {
            RecordingLayout layout;
            ASSERT_EQ(locateRecording(file, layout), ReadError::None);
            const auto pieces = splitChunks(file, layout.chunkRegion);
            ASSERT_EQ(pieces.size(), 3u);
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(pieces[1].offset),
                       file.begin() + static_cast<std::ptrdiff_t>(pieces[1].offset + pieces[1].size));
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(pieces[1].offset), c.piece.begin(),
                        c.piece.end());
            expectOnlyGoodChunksPlay(file, 1, c.limits);
        } else {
            // Every chunk here is 23 bytes decompressed; a limit of 10 refuses all.
            RecordingReader reader;
            ASSERT_EQ(reader.open(file, c.limits), ReadError::None);
            EXPECT_FALSE(reader.nextRecord().has_value());
            EXPECT_EQ(reader.malformedChunks(), 3u);
        }
    }
}

TEST(RecordingReaderChunks, SplitsAtRunsOfThreeOrMorePipes) {
    struct Case {
        std::string_view region;
        std::vector<std::string_view> pieces;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a|||", {"a"}},
        {"a|||bc|||", {"a", "bc"}},
        {"a||||||b|||", {"a", "b"}},
        {"a||||b|||", {"a", "b"}},
        {"a||b|||", {"a||b"}},
        {"a|||b", {"a", "b"}},
        {"|||", {""}},
        {"a|b|", {"a|b|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.region));
        const Bytes bytes = bytesOf(std::string("xx") + std::string(c.region));
        const auto pieces = splitChunks(bytes, ByteRange{2, c.region.size()});
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(bytes.data()) + pieces[i].offset,
                                       pieces[i].size),
                      c.pieces[i]);
        }
    }
}

}  // namespace
}  // namespace pixvane
