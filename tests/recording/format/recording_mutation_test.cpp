// Valid recordings damaged in deterministic ways: bit flips, truncations,
// cut-out ranges, inserted separators and markers, overwritten bytes. The
// reader must survive every one (the sanitizer build checks that it stays in
// its buffers), and what it plays must be whole chunks of the original in
// their order: a damaged chunk is skipped, never half applied.
//
// The originals' changes are random bytes, which never repeat what is on the
// screen, so none of their chunks draws on the pixels before it: each stands
// alone and a damaged one costs only itself. Chunks that do draw on the
// screen are damaged at the end.

#include "recording_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace pixvane {
namespace {

using testing::Bytes;
using testing::Screen;
using testing::ScreenSequence;

struct Original {
    Bytes file;
    int width = 0, height = 0;
    RecordingLayout layout;
    std::vector<ByteRange> pieces;
    std::vector<std::vector<FrameRecord>> groups;  // records of each chunk
    Bytes finalPixels;
};

Original makeOriginal(int w, int h, std::uint32_t seed, std::size_t buffer) {
    Original o;
    o.width = w;
    o.height = h;
    ScreenSequence s(w, h, seed);
    std::vector<Screen> screens;
    for (int p = 0; p < 40; ++p) {
        auto& random = s.random();
        if (p % 4 == 3) {
            screens.push_back(
                s.movePointer(static_cast<std::int16_t>(random() % w), static_cast<std::int16_t>(p)));
        } else {
            const int rw = 1 + static_cast<int>(random() % w), rh = 1 + static_cast<int>(random() % h);
            screens.push_back(s.changeRect(static_cast<int>(random() % (w - rw + 1)),
                                           static_cast<int>(random() % (h - rh + 1)), rw, rh));
        }
    }
    o.file = testing::record(w, h, screens, buffer).file;
    EXPECT_EQ(locateRecording(o.file, o.layout), ReadError::None);
    o.pieces = splitChunks(o.file, o.layout.chunkRegion);
    o.groups.resize(o.pieces.size());
    RecordingReader reader;
    EXPECT_EQ(reader.open(o.file), ReadError::None);
    while (const auto record = reader.nextRecord()) {
        o.groups[reader.currentChunk()].push_back(*record);
    }
    const auto pixels = reader.pixels();
    o.finalPixels.assign(pixels.begin(), pixels.end());
    return o;
}

const std::vector<Original>& originals() {
    static const std::vector<Original> all = {
        makeOriginal(16, 8, 1, 700),  // many chunks
        makeOriginal(5, 3, 2, 0),     // W*3 = 15, smallest buffer
        makeOriginal(40, 2, 3, 0),
    };
    return all;
}

// What a damaged file played: chunk indices of the original, or a failure.
struct Played {
    bool opened = false;
    std::vector<std::size_t> chunks;
};

// Plays `file` and maps its records onto whole chunks of `o`, in order.
Played play(const Original& o, const Bytes& file) {
    Played played;
    RecordingReader reader;
    if (reader.open(file) != ReadError::None) {
        return played;
    }
    played.opened = true;
    EXPECT_EQ(reader.frameImage().size(), frameImageSize(reader.width(), reader.height()));
    std::vector<FrameRecord> records;
    while (const auto record = reader.nextRecord()) {
        records.push_back(*record);
    }
    // Times grow strictly, so matching chunk by chunk is unambiguous.
    std::size_t at = 0;
    for (std::size_t g = 0; g < o.groups.size() && at < records.size(); ++g) {
        const auto& group = o.groups[g];
        if (records.size() - at >= group.size() &&
            std::equal(group.begin(), group.end(), records.begin() + static_cast<std::ptrdiff_t>(at))) {
            played.chunks.push_back(g);
            at += group.size();
        }
    }
    EXPECT_EQ(at, records.size()) << "records that are no whole chunk of the original";
    if (played.chunks.size() == o.groups.size() && reader.width() == o.width && reader.height() == o.height) {
        const auto pixels = reader.pixels();
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), o.finalPixels.begin(), o.finalPixels.end()));
    }
    return played;
}

std::vector<std::size_t> allChunksExcept(const Original& o, std::size_t skipped) {
    std::vector<std::size_t> chunks;
    for (std::size_t i = 0; i < o.groups.size(); ++i) {
        if (i != skipped) chunks.push_back(i);
    }
    return chunks;
}

// The piece holding byte `at` strictly inside it, or SIZE_MAX.
std::size_t pieceOf(const Original& o, std::size_t at) {
    for (std::size_t i = 0; i < o.pieces.size(); ++i) {
        if (at >= o.pieces[i].offset && at < o.pieces[i].offset + o.pieces[i].size) return i;
    }
    return SIZE_MAX;
}

TEST(RecordingMutation, OriginalsHaveSeveralChunks) {
    for (const Original& o : originals()) {
        EXPECT_GE(o.pieces.size(), 3u);
        const Played p = play(o, o.file);
        EXPECT_EQ(p.chunks.size(), o.pieces.size());
    }
}

TEST(RecordingMutation, BitFlipsCostAtMostTheChunkTheyHit) {
    for (const Original& o : originals()) {
        for (std::size_t at = 0; at < o.file.size(); ++at) {
            Bytes file = o.file;
            file[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
            const Played p = play(o, file);
            const std::size_t piece = pieceOf(o, at);
            if (piece != SIZE_MAX) {
                ASSERT_TRUE(p.opened);
                if (p.chunks.size() != o.groups.size()) {
                    ASSERT_EQ(p.chunks, allChunksExcept(o, piece)) << "flip at " << at;
                }
            }
        }
    }
}

TEST(RecordingMutation, TruncatedFilesAreRefused) {
    for (const Original& o : originals()) {
        for (std::size_t size = 0; size < o.file.size(); size += 1 + size / 64) {
            const Bytes file(o.file.begin(), o.file.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_FALSE(play(o, file).opened) << size;
        }
    }
}

TEST(RecordingMutation, CutChunkRegionPlaysTheChunksBeforeTheCut) {
    for (const Original& o : originals()) {
        const std::size_t begin = o.layout.chunkRegion.offset;
        const std::size_t end = begin + o.layout.chunkRegion.size;
        for (std::size_t cut = begin; cut <= end; ++cut) {
            Bytes file = o.file;
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(cut),
                       file.begin() + static_cast<std::ptrdiff_t>(end));
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < o.pieces.size(); ++i) {
                const std::size_t pieceEnd = o.pieces[i].offset + o.pieces[i].size;
                // A chunk survives whole, or with its full separator; a
                // stray '|' or '||' after it spoils it.
                if (cut == pieceEnd || cut >= pieceEnd + 3) expected.push_back(i);
            }
            const Played p = play(o, file);
            ASSERT_TRUE(p.opened);
            ASSERT_EQ(p.chunks, expected) << "cut at " << cut;
        }
    }
}

TEST(RecordingMutation, InsertedSeparatorsAndMarkers) {
    for (const Original& o : originals()) {
        const std::size_t begin = o.layout.chunkRegion.offset;
        const std::size_t end = begin + o.layout.chunkRegion.size;
        for (std::size_t at = begin; at <= end; ++at) {
            for (const std::string_view text : {recording::kChunkSeparator, recording::kSectionMarker}) {
                Bytes file = o.file;
                file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), text.begin(), text.end());
                const Played p = play(o, file);
                ASSERT_TRUE(p.opened);
                const std::size_t piece = pieceOf(o, at);
                const bool inside = piece != SIZE_MAX && at > o.pieces[piece].offset;
                if (text == recording::kChunkSeparator) {
                    // Splits the chunk it lands in, and nothing else.
                    ASSERT_EQ(p.chunks, inside ? allChunksExcept(o, piece) : allChunksExcept(o, SIZE_MAX))
                        << "separator at " << at;
                } else {
                    // The region now starts behind the inserted marker: chunks
                    // before it are gone, chunks well after it all play.
                    for (std::size_t i = 0; i < o.pieces.size(); ++i) {
                        const bool before = o.pieces[i].offset + o.pieces[i].size <= at;
                        const bool after = o.pieces[i].offset >= at + 3 || o.pieces[i].offset == at;
                        const bool playedIt =
                            std::find(p.chunks.begin(), p.chunks.end(), i) != p.chunks.end();
                        if (before) {
                            ASSERT_FALSE(playedIt) << "marker at " << at << ", chunk " << i;
                        }
                        if (after) {
                            ASSERT_TRUE(playedIt) << "marker at " << at << ", chunk " << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(RecordingMutation, RandomOverwritesAndRemovals) {
    std::mt19937 random(2024);
    for (const Original& o : originals()) {
        for (int trial = 0; trial < 1500; ++trial) {
            Bytes file = o.file;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits && !file.empty(); ++e) {
                const std::size_t at = random() % file.size();
                switch (random() % 3) {
                    case 0:
                        file[at] = static_cast<std::uint8_t>(random());
                        break;
                    case 1:
                        file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                                   file.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(file.size(), at + 1 + random() % 16)));
                        break;
                    default: {
                        static constexpr std::uint8_t kTokens[] = {'|',  '@',  '#',  '$', 0x7D,
                                                                   0x28, 0xB5, 0x2F, 0xFD};
                        file.insert(file.begin() + static_cast<std::ptrdiff_t>(at),
                                    kTokens[random() % std::size(kTokens)]);
                    }
                }
            }
            play(o, file);  // the checks are inside: whole chunks only, frame size, no fault
        }
    }
}

}  // namespace
}  // namespace pixvane

namespace pixvane {
namespace {

// A screen that scrolls by a row per pass, one pass per chunk: every chunk
// but the first is compressed against the screen its predecessor drew.
TEST(RecordingMutation, AChunkCompressedAgainstADamagedOneIsLostWithIt) {
    constexpr int kW = 32, kH = 24;
    ScreenSequence s(kW, kH, 7);
    std::vector<Screen> screens = {s.fillRandom()};
    for (int pass = 0; pass < 6; ++pass) {
        Screen next = screens.back();
        const std::size_t row = static_cast<std::size_t>(kW) * 3;
        std::rotate(next.pixels.begin(), next.pixels.begin() + static_cast<std::ptrdiff_t>(row),
                    next.pixels.end());
        next.time += 40;
        screens.push_back(next);
    }
    const Bytes file = testing::record(kW, kH, screens, 0).file;
    RecordingLayout layout;
    ASSERT_EQ(locateRecording(file, layout), ReadError::None);
    const std::vector<ByteRange> pieces = splitChunks(file, layout.chunkRegion);
    ASSERT_EQ(pieces.size(), screens.size());

    Bytes damaged = file;
    damaged[pieces[2].offset + pieces[2].size / 2] ^= 0x01;
    RecordingReader reader;
    ASSERT_EQ(reader.open(damaged), ReadError::None);
    std::vector<std::int32_t> times;
    while (const auto record = reader.nextRecord()) {
        times.push_back(record->time);
    }
    // The first two play; the damaged one and all that draw on it do not.
    EXPECT_EQ(times, (std::vector<std::int32_t>{screens[0].time, screens[1].time}));
    EXPECT_EQ(reader.malformedChunks(), pieces.size() - 2);
}

}  // namespace
}  // namespace pixvane
