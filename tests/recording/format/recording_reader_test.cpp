// The reader on files that the writer would never produce: layout errors,
// hand-made chunks that break one rule each, and the separator splitting.

#include "recording/format/recording_reader.h"

#include "common/little_endian.h"
#include "recording_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace pixvane {
namespace {

using testing::appendRecord;
using testing::appendSpan;
using testing::appendSpanHeader;
using testing::Bytes;
using testing::bytesOf;

// A 4 x 3 screen keeps every hand-made file small; going by the checks below, its frame image is
// 54 + 36 = 90 bytes.
constexpr int kW = 4;
constexpr int kH = 3;
// Span positions count from 1 into the frame image: position p writes byte p - 1. So 55 is the
// first pixel byte after the 54 header bytes, and 90 is the position of the last byte, byte 89.
constexpr std::int32_t kLastPosition = 54 + kW * kH * 3;  // 90

// One record with x in its first field, time x * 100 and one span. Position 55 + x puts three
// bytes of value at pixel bytes x to x + 2. Chunks 1 then 2 leave byte 1 at 0x11 and bytes 2 to 4
// at 0x22, so their order shows in the pixels.
Bytes goodChunk(std::int16_t x, std::uint8_t value) {
    Bytes raw;
    appendRecord(raw, FrameRecord{x, 0, x * 100, 1});
    appendSpan(raw, 55 + x, Bytes(3, value));
    return raw;
}

// Two good chunks and a duration of 300: the base that each layout case below damages.
Bytes validFile() { return testing::assembleFile(kW, kH, 300, {goodChunk(1, 0x11), goodChunk(2, 0x22)}); }

TEST(RecordingReaderOpen, RefusesFilesWhoseLayoutIsBroken) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        ReadError error;
    };
    const std::size_t runtimeSize = defaultPlayerRuntime().size();
    // The runtime is found from the file's end. A 32-bit length sits 12 bytes before the end, and
    // values of 11 or of one past the file size are refused. Any damage there, or to the last
    // byte, reads as no runtime at all. The marker and the 54-byte screen header are counted back
    // from the runtime: width at header byte 18, height at byte 22.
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
             // Replacing every '@' breaks every copy of the marker in the file, including any
             // inside the player image.
             for (auto& b : f) {
                 if (b == '@') b = '!';
             }
             // Only the marker ending just before the runtime is put back, so that later marker is
             // found and the earlier one is not.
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
    // Each case starts from a fresh valid file, so only its own damage is under test.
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
    // The limit is inclusive: one byte under the 90-byte frame refuses the file, and the exact
    // size opens it, after which the trailer's width, height and duration are reported.
    EXPECT_EQ(reader.open(file, ReaderLimits{frameImageSize(kW, kH) - 1}), ReadError::BadScreenSize);
    ASSERT_EQ(reader.open(file, ReaderLimits{frameImageSize(kW, kH)}), ReadError::None);
    EXPECT_EQ(reader.width(), kW);
    EXPECT_EQ(reader.height(), kH);
    EXPECT_EQ(reader.duration(), 300);
}

TEST(RecordingReaderOpen, HonoursTheSideLimit) {
    struct Case {
        int width, height, maxSide;
        ReadError error;
    };
    // maxSide bounds width and height separately. 3 x 4 fails a limit of 3 through its height
    // alone, and sides equal to the limit pass.
    const std::vector<Case> cases = {
        {4, 3, 4, ReadError::None}, {4, 3, 3, ReadError::BadScreenSize}, {3, 4, 3, ReadError::BadScreenSize},
        {3, 4, 4, ReadError::None}, {1, 1, 1, ReadError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", sides up to " << c.maxSide);
        // A file with no chunks is enough, because the size check happens in open.
        const Bytes file = testing::assembleFile(c.width, c.height, 0, {});
        RecordingReader reader;
        ReaderLimits limits;
        limits.maxSide = c.maxSide;
        EXPECT_EQ(reader.open(file, limits), c.error);
    }
}

TEST(RecordingReaderOpen, ARefusedSizeStillTellsWhatTheTrailerClaimed) {
    // Small file, huge screen: refused before anything of its size is allocated.
    const Bytes file = testing::assembleFile(26000, 27000, 0, {});
    RecordingReader reader;
    ReaderLimits limits;
    limits.maxFrameImageSize = 1u << 20;
    // 26000 x 27000 x 3 is about 2.1 GB of pixels against a 1 MiB limit. The open is refused, yet
    // the claimed sides stay readable for the caller to report, and the frame image stays empty.
    EXPECT_EQ(reader.open(file, limits), ReadError::BadScreenSize);
    EXPECT_EQ(reader.width(), 26000);
    EXPECT_EQ(reader.height(), 27000);
    EXPECT_TRUE(reader.frameImage().empty());
}

// Resident memory of this process, from /proc/self/statm.
std::size_t residentBytes() {
    // statm gives the process size and the resident set in pages, and the page count becomes bytes
    // through the system page size. A failure to open or to parse both fields returns 0, which the
    // caller asserts against.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long size = 0;
    unsigned long resident = 0;
    const int got = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    return got == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

TEST(RecordingReaderOpen, ABlackScreenTakesMemoryOnlyWhereRecordsWrite) {
    // A 16384 x 16384 screen that stayed black: no chunks, an 805 MB frame.
    constexpr int kSide = 16384;
    // One record writes three bytes at pixel byte 1000, position 1055; everything else stays as
    // the reader started it.
    Bytes raw;
    appendRecord(raw, FrameRecord{0, 0, 5, 1});
    appendSpan(raw, 55 + 1000, Bytes(3, 0x7F));
    const Bytes file = testing::assembleFile(kSide, kSide, 5, {raw});
    // Measured before open, so the growth includes whatever the reader allocates for the frame.
    const std::size_t before = residentBytes();
    ASSERT_GT(before, 0u);
    RecordingReader reader;
    ASSERT_EQ(reader.open(file), ReadError::None);
    ASSERT_TRUE(reader.nextRecord().has_value());
    const std::size_t frame = frameImageSize(kSide, kSide);
    EXPECT_EQ(reader.frameImage().size(), frame);
    EXPECT_EQ(reader.pixels()[1000], 0x7F);
    // Index frame - 55 is the last pixel byte, since the pixels are the frame image without its 54
    // header bytes. It must read as zero although nothing wrote it.
    EXPECT_EQ(reader.pixels()[frame - 55], 0);
    // Zero-filling the frame would make all of it resident.
    const std::size_t after = residentBytes();
    // The bound is a quarter of about 805 MB, roughly 201 MB. A resident set that shrank counts as
    // no growth.
    EXPECT_LT(after > before ? after - before : 0, frame / 4);
}

TEST(RecordingReaderRecords, PeekTellsTheNextHeaderWithoutApplyingIt) {
    const Bytes file = testing::assembleFile(kW, kH, 300, {goodChunk(1, 0x11), goodChunk(2, 0x22)});
    // A malformed piece between the two: peeking skips it once, like reading.
    Bytes damaged = file;
    {
        RecordingLayout layout;
        ASSERT_EQ(locateRecording(damaged, layout), ReadError::None);
        const auto pieces = splitChunks(damaged, layout.chunkRegion);
        ASSERT_EQ(pieces.size(), 2u);
        // The piece carries its own separator, so it becomes a whole malformed piece before the
        // second chunk rather than a prefix of it.
        const Bytes piece = bytesOf("garbage|||");
        damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(pieces[1].offset), piece.begin(),
                       piece.end());
    }
    for (const Bytes* f : std::vector<const Bytes*>{&file, &damaged}) {
        SCOPED_TRACE(f == &file ? "intact" : "with a malformed piece");
        RecordingReader reader;
        ASSERT_EQ(reader.open(*f), ReadError::None);
        // For x = 2, pixel byte 2 already holds 0x11 from the first chunk, so the inequality still
        // tells whether 0x22 arrived early.
        for (const std::int16_t x : {1, 2}) {
            const std::uint8_t value = x == 1 ? 0x11 : 0x22;
            const auto peeked = reader.peekRecord();
            ASSERT_TRUE(peeked.has_value());
            EXPECT_EQ(peeked->pointerX, x);
            EXPECT_EQ(reader.peekRecord(), peeked);  // peeking twice changes nothing
            EXPECT_NE(reader.pixels()[x], value) << "applied before its turn";
            const auto applied = reader.nextRecord();
            EXPECT_EQ(applied, peeked);
            EXPECT_EQ(reader.pixels()[x], value);
        }
        EXPECT_FALSE(reader.peekRecord().has_value());
        EXPECT_FALSE(reader.nextRecord().has_value());
        // The malformed piece is counted once, although both peeking and reading pass over it.
        EXPECT_EQ(reader.malformedChunks(), f == &file ? 0u : 1u);
    }
}

TEST(RecordingReaderRecords, LastRecordBytesAreTheRecordJustApplied) {
    Bytes raw;
    // The first record has two spans and the second none; a record with a span count of 0 is
    // valid, unlike a span of length 0.
    appendRecord(raw, FrameRecord{1, 2, 3, 2});
    appendSpan(raw, 55, Bytes(2, 0xAB));
    appendSpan(raw, 70, Bytes(1, 0xCD));
    // firstSize marks where the second record starts inside the chunk.
    const std::size_t firstSize = raw.size();
    appendRecord(raw, FrameRecord{4, 5, 6, 0});
    const Bytes file = testing::assembleFile(kW, kH, 6, {raw});
    RecordingReader reader;
    ASSERT_EQ(reader.open(file), ReadError::None);
    // Before the first read nothing has been applied, so there are no record bytes.
    EXPECT_TRUE(reader.lastRecordBytes().empty());
    ASSERT_TRUE(reader.nextRecord().has_value());
    const auto first = reader.lastRecordBytes();
    // The view holds exactly the first record's header and both spans, not the rest of the chunk.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), raw.begin(), raw.begin() + firstSize));
    EXPECT_EQ(first.size(), firstSize);
    ASSERT_TRUE(reader.nextRecord().has_value());
    const auto second = reader.lastRecordBytes();
    EXPECT_TRUE(std::equal(second.begin(), second.end(), raw.begin() + firstSize, raw.end()));
    EXPECT_EQ(second.size(), raw.size() - firstSize);
    EXPECT_FALSE(reader.nextRecord().has_value());
    // Once reading has ended, the view is empty again.
    EXPECT_TRUE(reader.lastRecordBytes().empty());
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
    // Pixels from the two good chunks alone: byte 1 at 0x11, bytes 2 to 4 at 0x22, the rest zero.
    // Any byte taken from another chunk would differ.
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
             // Four zero bytes do not make a whole span header.
             r.resize(r.size() + 4, 0);
         }},
        {"span data past the end",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             appendSpanHeader(r, 60, 5);
             // The header claims five bytes of data, but only four follow before the chunk ends.
             r.resize(r.size() + 4, 0xEE);
         }},
        {"span on the header bytes",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             // Position 54 would write byte 53, the last header byte, so it is refused although it
             // lies inside the frame image.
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
             // This and INT32_MAX below test both ends of the 32-bit position range.
             appendSpan(r, -2'000'000'000, Bytes(1, 0xEE));
         }},
        {"span past the last pixel",
         [](Bytes& r) {
             appendRecord(r, FrameRecord{9, 9, 9, 1});
             // Position 90 with two bytes needs bytes 89 and 90, one past the 90-byte frame.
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
             // A span of length zero spoils the chunk, although a record with no spans does not.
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
             // A negative count is refused rather than read as no spans.
             appendRecord(r, FrameRecord{9, 9, 9, -1});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad;
        // Each bad chunk opens with a valid record covering pixel bytes 1 to 4. The good chunk
        // after it rewrites bytes 2 to 4 but not byte 1, so a half-applied chunk shows as 0xDD at
        // byte 1.
        appendRecord(bad, FrameRecord{8, 8, 8, 1});
        appendSpan(bad, 56, Bytes(4, 0xDD));  // would show if the chunk were half applied
        c.build(bad);
        const Bytes file = testing::assembleFile(kW, kH, 300, {goodChunk(1, 0x11), bad, goodChunk(2, 0x22)});
        // The bad chunk sits between the good ones, so reading must go on past it and count
        // exactly one malformed chunk.
        expectOnlyGoodChunksPlay(file, 1);
    }
}

TEST(RecordingReaderChunks, SpanEndingOnTheLastPixelByteApplies) {
    Bytes raw;
    appendRecord(raw, FrameRecord{0, 0, 1, 2});
    appendSpan(raw, 55, Bytes(1, 0x01));
    // Position 89 with two bytes writes bytes 88 and 89, ending on the frame's last byte. The
    // past-the-last-pixel case exceeds this bound by one.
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
        // The chunk region of a one-chunk file, without its trailing three-byte separator, is one
        // compressed chunk. Doubling it gives one piece that holds two zstd frames back to back.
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
            // Only the middle piece's bytes are swapped; the separators on either side stay, so
            // the case's bytes form exactly one piece.
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(pieces[1].offset),
                       file.begin() + static_cast<std::ptrdiff_t>(pieces[1].offset + pieces[1].size));
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(pieces[1].offset), c.piece.begin(),
                        c.piece.end());
            expectOnlyGoodChunksPlay(file, 1, c.limits);
        } else {
            // Every chunk here is 23 bytes decompressed; a limit of 10 refuses all.
            RecordingReader reader;
            ASSERT_EQ(reader.open(file, c.limits), ReadError::None);
            // All three pieces are refused and counted, and no record plays at all.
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
    // A run of three or more pipes ends a piece and is consumed whole, so four or six pipes give
    // neither an extra piece nor a leading pipe. Runs of one or two stay inside the piece. A last
    // piece without a separator still counts, a lone separator yields one empty piece, and an
    // empty region yields none.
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
        // Two bytes in front of the region check that pieces come back as offsets into the whole
        // buffer and that bytes before the region are ignored.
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
