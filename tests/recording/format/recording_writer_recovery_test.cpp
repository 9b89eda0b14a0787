// A write that fails part-way (a full disk) must not cost the whole
// recording: the file is cut back to its last complete chunk and ended there.

#include "recording/format/byte_sink.h"
#include "recording/format/recording_writer.h"
#include "recording_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace pixvane {
namespace {

using testing::Bytes;
using testing::Screen;
using testing::ScreenSequence;

// A disk with room for `budget` bytes: a write that does not fit stores what
// fits and fails, as write(2) does on a full disk. A disk that `recovers`
// gets its room back right after that failure (space freed elsewhere).
class SmallDisk final : public ByteSink {
  public:
    explicit SmallDisk(std::size_t budget, bool recovers = false) : m_budget(budget), m_recovers(recovers) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        const std::size_t room = m_budget - std::min(m_budget, m_bytes.size());
        const std::size_t taken = std::min(room, bytes.size());
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        if (taken < bytes.size() && m_recovers) {
            m_budget = std::numeric_limits<std::size_t>::max();
        }
        return taken == bytes.size();
    }
    void cut(std::size_t size) { m_bytes.resize(size); }
    void setBudget(std::size_t budget) { m_budget = budget; }
    const Bytes& bytes() const { return m_bytes; }

  private:
    std::size_t m_budget;
    bool m_recovers;
    Bytes m_bytes;
};

struct ReplayedRecord {
    FrameRecord header;
    std::size_t chunk = 0;
    Bytes pixels;  // frame image pixels after the record
};

std::vector<ReplayedRecord> replay(std::span<const std::uint8_t> file) {
    std::vector<ReplayedRecord> records;
    RecordingReader reader;
    EXPECT_EQ(reader.open(file), ReadError::None);
    while (const auto record = reader.nextRecord()) {
        records.push_back(
            {*record, reader.currentChunk(), Bytes(reader.pixels().begin(), reader.pixels().end())});
    }
    EXPECT_EQ(reader.malformedChunks(), 0u);
    return records;
}

class WriterRecovery : public ::testing::TestWithParam<ChunkCompression> {
  protected:
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 8;

    void SetUp() override {
        m_compression = GetParam();
        ScreenSequence sequence(kWidth, kHeight, 21);
        for (int i = 0; i < 6; ++i) {
            m_screens.push_back(sequence.fillRandom());
        }
        m_screens.push_back(sequence.movePointer(5, 6));
        m_screens.push_back(sequence.changeRect(2, 3, 4, 2));
        // The smallest buffer: one noisy frame per chunk, so there are many.
        m_reference = testing::record(kWidth, kHeight, m_screens, 0);
        ASSERT_GT(m_reference.chunks, 4u);
        RecordingLayout layout;
        ASSERT_EQ(locateRecording(m_reference.file, layout), ReadError::None);
        m_headEnd = layout.chunkRegion.offset;
        for (const ByteRange& piece : splitChunks(m_reference.file, layout.chunkRegion)) {
            m_chunkEnds.push_back(piece.offset + piece.size + recording::kChunkSeparator.size());
        }
        m_records = replay(m_reference.file);
    }

    // Writes the reference recording through `writer`.
    RecordingError writeAll(RecordingWriter& writer) const {
        EXPECT_EQ(writer.compressesInBackground(), m_compression == ChunkCompression::InBackground);
        const Bytes image = testing::testPlayerImage();
        if (writer.start(image, kWidth, kHeight, 0) != RecordingError::None) {
            return RecordingError::WriteFailed;
        }
        for (const Screen& screen : m_screens) {
            const std::int32_t time = screen.time;
            writer.addScreen(screen.pixels.data(), screen.pointer, [time] { return time; });
        }
        return writer.finish(defaultPlayerRuntime());
    }

    // The longest front part of the reference file made of whole items.
    std::size_t expectedCommitted(std::size_t budget) const {
        std::size_t committed = m_headEnd <= budget ? m_headEnd : 0;
        for (const std::size_t end : m_chunkEnds) {
            if (end <= budget) {
                committed = end;
            }
        }
        return committed;
    }

    ChunkCompression m_compression = ChunkCompression::InCaller;
    std::vector<Screen> m_screens;
    testing::WrittenRecording m_reference;
    std::size_t m_headEnd = 0;
    std::vector<std::size_t> m_chunkEnds;
    std::vector<ReplayedRecord> m_records;
};

TEST_P(WriterRecovery, CutsBackToTheLastCompleteChunkWhereverTheDiskFills) {
    // The disk fills inside and at the edges of every item of the file.
    std::vector<std::size_t> budgets = {0, 1, m_headEnd - 1, m_headEnd, m_headEnd + 1};
    for (const std::size_t end : m_chunkEnds) {
        budgets.insert(budgets.end(), {end - 4, end - 2, end - 1, end, end + 1});
    }
    const std::size_t size = m_reference.file.size();
    budgets.insert(budgets.end(), {size - 40, size - 1});
    std::vector<std::pair<std::size_t, bool>> cases;
    for (const std::size_t budget : budgets) {
        cases.emplace_back(budget, false);
        cases.emplace_back(budget, true);
    }

    for (const auto& [budget, recovers] : cases) {
        SCOPED_TRACE(::testing::Message() << "disk of " << budget << " bytes, file of " << size
                                          << (recovers ? ", space comes back after the failure" : ""));
        SmallDisk disk(budget, recovers);
        RecordingWriter writer(disk, m_compression);
        ASSERT_NE(writeAll(writer), RecordingError::None);

        const CommittedPart committed = writer.committed();
        ASSERT_EQ(committed.size, expectedCommitted(budget));
        EXPECT_TRUE(std::equal(disk.bytes().begin(),
                               disk.bytes().begin() + static_cast<std::ptrdiff_t>(committed.size),
                               m_reference.file.begin()));

        disk.cut(committed.size);
        disk.setBudget(std::numeric_limits<std::size_t>::max());
        if (committed.size == 0) {
            EXPECT_EQ(writer.finishCommitted(defaultPlayerRuntime()), RecordingError::WriteFailed);
            continue;
        }
        ASSERT_EQ(writer.finishCommitted(defaultPlayerRuntime()), RecordingError::None);

        // It plays exactly the records of the complete chunks, as the
        // uncut recording plays them.
        const std::vector<ReplayedRecord> records = replay(disk.bytes());
        std::vector<const ReplayedRecord*> expected;
        for (const ReplayedRecord& record : m_records) {
            if (record.chunk < committed.chunks) {
                expected.push_back(&record);
            }
        }
        ASSERT_EQ(records.size(), expected.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].header, expected[i]->header);
            EXPECT_EQ(records[i].pixels, expected[i]->pixels) << "record " << i;
        }
        const std::int32_t lastTime = expected.empty() ? 0 : expected.back()->header.time;
        EXPECT_EQ(committed.duration, lastTime);
        EXPECT_EQ(writer.duration(), lastTime);
        EXPECT_EQ(writer.chunksWritten(), committed.chunks);
        RecordingReader reader;
        ASSERT_EQ(reader.open(disk.bytes()), ReadError::None);
        EXPECT_EQ(reader.duration(), lastTime);
        EXPECT_EQ(reader.chunkCount(), committed.chunks);
        EXPECT_EQ(reader.width(), kWidth);
        EXPECT_EQ(reader.height(), kHeight);
        if (committed.chunks == m_reference.chunks) {
            EXPECT_EQ(disk.bytes(), m_reference.file);
        }
    }
}

TEST_P(WriterRecovery, ReportsATailThatDoesNotFitEither) {
    const std::size_t budget = m_chunkEnds[1] + 10;
    SmallDisk disk(budget);
    RecordingWriter writer(disk, m_compression);
    ASSERT_EQ(writeAll(writer), RecordingError::WriteFailed);
    disk.cut(writer.committed().size);
    // 10 bytes free: not enough for trailer, marker and runtime.
    EXPECT_EQ(writer.finishCommitted(defaultPlayerRuntime()), RecordingError::WriteFailed);
    EXPECT_EQ(writer.finishCommitted(defaultPlayerRuntime()), RecordingError::AlreadyFinished);
}

INSTANTIATE_TEST_SUITE_P(Compression, WriterRecovery,
                         ::testing::Values(ChunkCompression::InCaller, ChunkCompression::InBackground),
                         [](const ::testing::TestParamInfo<ChunkCompression>& info) {
                             return info.param == ChunkCompression::InCaller ? "InCaller" : "InBackground";
                         });

TEST(WriterRecoveryArguments, AreChecked) {
    MemorySink sink;
    RecordingWriter writer(sink);
    EXPECT_EQ(writer.finishCommitted(defaultPlayerRuntime()), RecordingError::NotStarted);
    ASSERT_EQ(writer.start(testing::testPlayerImage(), 4, 4), RecordingError::None);
    EXPECT_EQ(writer.committed().size, sink.bytes().size());
    EXPECT_EQ(writer.finishCommitted(testing::bytesOf("no footer")), RecordingError::BadPlayerRuntime);
    // Without a failure it ends the file just as finish() would.
    EXPECT_EQ(writer.finishCommitted(defaultPlayerRuntime()), RecordingError::None);
    EXPECT_EQ(testing::readAllHeaders(sink.bytes()).size(), 0u);
    RecordingReader reader;
    EXPECT_EQ(reader.open(sink.bytes()), ReadError::None);
}

}  // namespace
}  // namespace pixvane

namespace pixvane {
namespace {

// Remembers the file as a program killed at that moment would leave it:
// after every write, and half way through a write long enough for a kill
// to split it (the system writes page by page).
class KilledAnywhere final : public MemorySink {
  public:
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > 4096) {
            MemorySink::writeAt(offset, bytes.first(bytes.size() / 2));
            moments.push_back(this->bytes());
        }
        const bool ok = MemorySink::writeAt(offset, bytes);
        moments.push_back(this->bytes());
        return ok;
    }
    std::vector<Bytes> moments;
};

TEST(WriterKeepingThePlayerTail, TheFileCutAnywherePlaysEveryChunkWrittenBeforeTheCut) {
    for (const ChunkCompression compression : {ChunkCompression::InCaller, ChunkCompression::InBackground}) {
        SCOPED_TRACE(compression == ChunkCompression::InCaller ? "in the caller" : "in the background");
        // Chunks larger than a tail; and, on a screen of two pixels, chunks of
        // a few pointer moves, smaller than a tail.
        for (const bool pointerOnly : {false, true}) {
            SCOPED_TRACE(pointerOnly ? "chunks smaller than a tail" : "chunks larger than a tail");
            const int width = pointerOnly ? 2 : 48;
            const int height = pointerOnly ? 1 : 32;
            ScreenSequence s(width, height, 21);
            std::vector<Screen> screens;
            for (int i = 0; i < (pointerOnly ? 20 : 8); ++i) {
                if (pointerOnly) {
                    screens.push_back(s.movePointer(static_cast<std::int16_t>(i + 1), 2));
                } else {
                    screens.push_back(i % 3 == 0 ? s.fillRandom() : s.changeRect(i * 3, i * 2, 10, 8));
                }
            }
            KilledAnywhere sink;
            Bytes whole;
            {
                RecordingWriter writer(sink, compression);
                ASSERT_TRUE(writer.keepPlayable(defaultPlayerRuntime()));
                // A small buffer: a chunk every frame or two.
                ASSERT_EQ(writer.start(testing::testPlayerImage(), width, height, 0), RecordingError::None);
                for (const Screen& screen : screens) {
                    const std::int32_t time = screen.time;
                    ASSERT_EQ(writer.addScreen(screen.pixels.data(), screen.pointer, [time] { return time; }),
                              RecordingError::None);
                }
                ASSERT_EQ(writer.finish(defaultPlayerRuntime()), RecordingError::None);
                ASSERT_GT(writer.chunksWritten(), 3u);
            }
            // The same file as a writer that only appends makes.
            const testing::WrittenRecording appended = testing::record(width, height, screens, 0);
            EXPECT_EQ(sink.bytes(), appended.file);

            const std::vector<FrameRecord> all = testing::readAllHeaders(sink.bytes());
            ASSERT_EQ(all.size(), screens.size());
            // Before its first tail the file holds the player alone: no record
            // was made yet, so none is lost. From then on it always plays.
            std::size_t first = 0;
            while (first < sink.moments.size() && testing::readAllHeaders(sink.moments[first]).empty() &&
                   RecordingReader().open(sink.moments[first]) != ReadError::None) {
                ++first;
            }
            EXPECT_LE(first, 2u);
            std::size_t playable = 0;
            for (std::size_t i = first; i < sink.moments.size(); ++i) {
                SCOPED_TRACE(i);
                RecordingReader reader;
                ASSERT_EQ(reader.open(sink.moments[i]), ReadError::None);
                EXPECT_EQ(reader.width(), width);
                const std::vector<FrameRecord> records = testing::readAllHeaders(sink.moments[i]);
                ASSERT_LE(records.size(), all.size());
                EXPECT_TRUE(std::equal(records.begin(), records.end(), all.begin()));
                // Nothing that played before the cut is lost by a later one.
                EXPECT_GE(records.size(), playable);
                playable = std::max(playable, records.size());
            }
            EXPECT_EQ(playable, all.size());
        }
    }
}

}  // namespace
}  // namespace pixvane
