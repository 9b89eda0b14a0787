// Screens go through the writer into a file and come back out of the reader
// byte for byte, pointer and time included.

#include "recording/format/byte_sink.h"
#include "recording/format/chunk_codec.h"
#include "recording/format/frame_encoder.h"
#include "recording/format/recording_writer.h"
#include "recording/format/span_filter.h"
#include "recording_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

namespace pixvane {
namespace {

using testing::Bytes;
using testing::bytesOf;
using testing::Screen;
using testing::ScreenSequence;

// One scripted scenario for the round-trip tests. requestedBuffer reaches start through record as
// given; script appends the screens to record from the sequence it is handed; minChunks is only a
// lower bound, checked with EXPECT_GE against the chunks the writer reports.
struct RoundTripCase {
    const char* name;
    int width, height;
    std::size_t requestedBuffer;
    std::function<void(ScreenSequence&, std::vector<Screen>&)> script;
    std::size_t minChunks;
};

// Appends passes random desktop changes, drawing every choice from the sequence's own generator,
// so one seed always gives the same screens and these draws interleave with those the sequence
// makes for its random bytes. random() % 5 picks one of five changes: a rectangle, a pointer move,
// no change, a full refill, or one byte.
void randomDesktop(ScreenSequence& s, std::vector<Screen>& out, int w, int h, int passes) {
    auto& random = s.random();
    for (int p = 0; p < passes; ++p) {
        switch (random() % 5) {
            case 0: {
                // Width rw lies in 1..w and x in 0..w-rw, so the rectangle always fits: with w = 5
                // and rw = 3, x is drawn from 0..2 and the rectangle ends at column 4 at most;
                // rows follow the same rule with h.
                const int rw = 1 + static_cast<int>(random() % w), rh = 1 + static_cast<int>(random() % h);
                out.push_back(s.changeRect(static_cast<int>(random() % (w - rw + 1)),
                                           static_cast<int>(random() % (h - rh + 1)), rw, rh));
                break;
            }
            case 1:
                // Both coordinates stay below w and h, so the pointer never leaves the screen; for
                // the 5x7 and 64x48 calls the int16 cast cannot wrap.
                out.push_back(s.movePointer(static_cast<std::int16_t>(random() % w),
                                            static_cast<std::int16_t>(random() % h)));
                break;
            case 2:
                out.push_back(s.unchanged());
                break;
            case 3:
                out.push_back(s.fillRandom());
                break;
            default:
                // The offset is taken modulo the pixel byte count, so it is always in range; the
                // value may equal the byte already there, which leaves the pixels as they were.
                out.push_back(
                    s.changeByte(random() % s.current().pixels.size(), static_cast<std::uint8_t>(random())));
        }
    }
}

// Some sizes sit at the edges: one pixel, a row of 33,000 bytes, a column of 40,000 rows, and a 4K
// screen of 24,883,200 bytes.
std::vector<RoundTripCase> roundTripCases() {
    return {
        {"1x1", 1, 1, recording::kRecordBufferSize,
         [](ScreenSequence& s, std::vector<Screen>& out) {
             // A 1x1 screen is 3 bytes, so offsets 1 and 2 are in range; byte 1 goes to 7 and
             // later back to 0, with an unchanged pass and two pointer moves between.
             out.push_back(s.changeByte(1, 7));
             out.push_back(s.unchanged());
             out.push_back(s.movePointer(0, 0));
             // x = 1 is one column past the 1-pixel width; the replay check requires it back as 1,
             // so positions are not clipped to the screen.
             out.push_back(s.movePointer(1, 0));
             out.push_back(s.changeByte(1, 0));
             out.push_back(s.changeByte(2, 255));
         },
         1},
        {"5 wide, random, moving pointer", 5, 7, recording::kRecordBufferSize,
         [](ScreenSequence& s, std::vector<Screen>& out) { randomDesktop(s, out, 5, 7, 200); }, 1},
        {"64x48 with many chunks", 64, 48, 20'000,
         [](ScreenSequence& s, std::vector<Screen>& out) { randomDesktop(s, out, 64, 48, 150); }, 10},
        {"negative and far pointer positions", 3, 2, recording::kRecordBufferSize,
         [](ScreenSequence& s, std::vector<Screen>& out) {
             // The extremes of int16 must come back unchanged, then -1, -1 right after.
             out.push_back(s.movePointer(-32'768, 32'767));
             out.push_back(s.movePointer(-1, -1));
             out.push_back(s.fillRandom());
         },
         1},
        {"4K grows its buffer", 3840, 2160, recording::kRecordBufferSize,
         [](ScreenSequence& s, std::vector<Screen>& out) {
             // Every byte of the screen changes twice by pattern, with a 400x300 rectangle and a
             // pointer move to the far corner between; at least 2 chunks are expected.
             out.push_back(s.fillPattern(1));
             out.push_back(s.changeRect(1000, 500, 400, 300));
             out.push_back(s.movePointer(3839, 2159));
             out.push_back(s.fillPattern(2));
         },
         2},
        {"11,000 wide", 11'000, 24, recording::kRecordBufferSize,
         [](ScreenSequence& s, std::vector<Screen>& out) {
             // The first rectangle covers the last 10 pixels of rows 3 and 4; the second the whole
             // of row 0, which changeRect stores as the last row of the bottom-up pixels.
             out.push_back(s.fillRandom());
             out.push_back(s.changeRect(10'990, 3, 10, 2));
             out.push_back(s.changeRect(0, 0, 11'000, 1));
             out.push_back(s.fillPattern(9));
         },
         1},
        {"tall screen splits its records", 1, 40'000, 0,
         [](ScreenSequence& s, std::vector<Screen>& out) {
             // At 3 bytes per row, byte 5 lies in the second stored row; the pointer moves to the
             // last row, 39,999. This case requests a buffer of 0 and expects at least 3 chunks.
             out.push_back(s.fillPattern(1));
             out.push_back(s.changeByte(5, 1));
             out.push_back(s.fillPattern(2));
             out.push_back(s.movePointer(0, 39'999));
         },
         3},
    };
}

// Each case is recorded from seed 1234, must reach its minimum chunk count, and is replayed pass
// by pass against the same screens.
TEST(RecordingRoundTrip, ReproducesEveryFrameAndPointer) {
    for (const RoundTripCase& c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        ScreenSequence sequence(c.width, c.height, 1234);
        std::vector<Screen> screens;
        c.script(sequence, screens);
        const auto written = testing::record(c.width, c.height, screens, c.requestedBuffer);
        EXPECT_GE(written.chunks, c.minChunks);
        testing::expectReplays(written, screens);
    }
}

// One list of screens is recorded twice, compressing in the caller and then in the background;
// both must give the same chunk count and identical bytes, and the background file must still
// replay. The {} player image makes record use testPlayerImage.
TEST(RecordingRoundTrip, BackgroundCompressionWritesTheSameBytes) {
    for (const RoundTripCase& c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        ScreenSequence sequence(c.width, c.height, 99);
        std::vector<Screen> screens;
        c.script(sequence, screens);
        const auto inCaller = testing::record(c.width, c.height, screens, c.requestedBuffer);
        const auto inBackground = testing::record(c.width, c.height, screens, c.requestedBuffer, {},
                                                  ChunkCompression::InBackground);
        EXPECT_EQ(inBackground.chunks, inCaller.chunks);
        EXPECT_TRUE(inBackground.file == inCaller.file);
        testing::expectReplays(inBackground, screens);
    }
}

// A sink whose writes wait until the test opens it: a disk, or a compressor,
// slower than the screen changes.
class HeldSink final : public ByteSink {
  public:
    // Marks itself waiting and wakes waitForAWriter before blocking until m_open is true; the
    // bytes are appended only once the write is let through, and it always reports success.
    bool write(std::span<const std::uint8_t> bytes) override {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return true;
    }
    // No notify is needed: no wait here is for m_open becoming false, and writes already let
    // through are unaffected.
    void shut() {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    // Wakes every blocked write; each rechecks m_open under the mutex, so they leave one at a
    // time.
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Returns once some write has entered and not yet left; with the sink shut, that write is
    // blocked.
    void waitForAWriter() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting > 0; });
    }
    const Bytes& bytes() const { return m_bytes; }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Starts open, so writes made before shut pass straight through.
    bool m_open = true;
    // Number of calls currently inside write, counted under m_mutex.
    int m_waiting = 0;
    Bytes m_bytes;
};

// Twelve random screens are recorded through MemorySink as the reference, then with background
// compression into a sink shut after start. Every addScreen must return while a write is held, no
// chunk may count as committed then, and after opening the sink the chunk count and bytes must
// equal the reference.
TEST(RecordingRoundTrip, TheCallerGoesOnWhileChunksWaitForTheirTurn) {
    constexpr int kWidth = 64, kHeight = 48;
    ScreenSequence sequence(kWidth, kHeight, 7);
    std::vector<Screen> screens;
    for (int i = 0; i < 12; ++i) {
        screens.push_back(sequence.fillRandom());  // a chunk each
    }
    const auto inCaller = testing::record(kWidth, kHeight, screens, 0);

    HeldSink sink;
    RecordingWriter writer(sink, ChunkCompression::InBackground);
    ASSERT_EQ(writer.start(testing::testPlayerImage(), kWidth, kHeight, 0), RecordingError::None);
    // Shut only after start has returned; from here each write blocks until open.
    sink.shut();
    // Every pass returns while the first chunk's write is held: the chunks
    // behind it wait in the writer, not the passes in the caller.
    for (const Screen& screen : screens) {
        // The clock reports the screen's stored time, copied into the lambda, so records carry the
        // same times as the reference.
        const std::int32_t time = screen.time;
        ASSERT_EQ(writer.addScreen(screen.pixels.data(), screen.pointer, [time] { return time; }),
                  RecordingError::None);
    }
    // Makes sure a write has reached the sink and is held, so the zero count below is checked
    // while that write is pending.
    sink.waitForAWriter();
    EXPECT_EQ(writer.committed().chunks, 0u) << "nothing could be written yet";
    sink.open();
    // Opened before finish so the held write and the chunks behind it can reach the sink.
    ASSERT_EQ(writer.finish(defaultPlayerRuntime()), RecordingError::None);
    EXPECT_EQ(writer.chunksWritten(), inCaller.chunks);
    EXPECT_TRUE(sink.bytes() == inCaller.file);
}

TEST(RecordingRoundTrip, ChunksDrawOnTheScreenTheyStartFrom) {
    // Random rows that scroll by one row per pass, one pass per chunk: each
    // chunk after the first carries a screenful of rows, but all except one
    // are already on the screen it starts from.
    constexpr int kW = 64, kH = 48;
    // 64 * 48 * 3 = 9,216 bytes per screen, in rows of 192 bytes.
    constexpr std::size_t kScreenBytes = std::size_t{kW} * kH * 3;
    ScreenSequence sequence(kW, kH, 11);
    std::vector<Screen> screens = {sequence.fillRandom()};
    for (int pass = 0; pass < 8; ++pass) {
        Screen next = screens.back();
        // Rotating by one row moves the first stored row to the end, where the loop below
        // overwrites it with random bytes; by changeRect's bottom-up mapping that is y = 0, so
        // each pass shows one new row and shifts the rest by one.
        std::rotate(next.pixels.begin(), next.pixels.begin() + kW * 3, next.pixels.end());
        for (int i = 0; i < kW * 3; ++i) {
            next.pixels[kScreenBytes - kW * 3 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(sequence.random()());
        }
        // The copy keeps the pointer; only the time moves on, by 40 per pass.
        next.time += 40;
        screens.push_back(next);
    }
    const auto written = testing::record(kW, kH, screens, 0);
    // Buffer 0 gives one chunk per screen here: 9 screens, 9 chunks.
    ASSERT_EQ(written.chunks, screens.size());
    testing::expectReplays(written, screens);
    RecordingLayout layout;
    ASSERT_EQ(locateRecording(written.file, layout), ReadError::None);
    // The first screen costs its random bytes; every later one its new row
    // and the span headers, a small part of the screenful it carries.
    EXPECT_LT(layout.chunkRegion.size, kScreenBytes * 11 / 10 + (screens.size() - 1) * kScreenBytes / 8);
}

// Passes over one black 32x8 screen with the pointer at 0, 0 write no records, so the file must
// equal a hand-built one with no chunk between the two markers.
TEST(RecordingRoundTrip, BlackScreenAtOriginGivesNoChunksAndDurationZero) {
    ScreenSequence sequence(32, 8, 1);
    // Four copies of one screen: unchanged ticks once, so all four share one time.
    const std::vector<Screen> screens(4, sequence.unchanged());
    const auto written = testing::record(32, 8, screens);
    EXPECT_EQ(written.chunks, 0u);
    // The layout with no chunks: the trailer follows the first marker directly.
    Bytes expected = testing::testPlayerImage();
    const Bytes marker = bytesOf(recording::kSectionMarker);
    expected.insert(expected.end(), marker.begin(), marker.end());
    RecordingTrailer trailer;
    trailer.headers = frameImageHeaders(32, 8);
    const auto trailerBytes = trailer.toBytes();
    expected.insert(expected.end(), trailerBytes.begin(), trailerBytes.end());
    expected.insert(expected.end(), marker.begin(), marker.end());
    const auto runtime = defaultPlayerRuntime();
    expected.insert(expected.end(), runtime.begin(), runtime.end());
    EXPECT_EQ(written.file, expected);

    // The reader reports duration 0 although the screens carry a later time, since no record was
    // written.
    RecordingReader reader;
    ASSERT_EQ(reader.open(written.file), ReadError::None);
    EXPECT_EQ(reader.duration(), 0);
    EXPECT_EQ(reader.chunkCount(), 0u);
    EXPECT_FALSE(reader.nextRecord().has_value());
}

// finish straight after start, with no screen added: the trailer alone must still give the
// 1366x768 size and a frame image of the matching size.
TEST(RecordingRoundTrip, StoppedBeforeTheFirstImageStillGivesTheScreenSize) {
    MemorySink sink;
    RecordingWriter writer(sink);
    ASSERT_EQ(writer.start(testing::testPlayerImage(), 1366, 768), RecordingError::None);
    ASSERT_EQ(writer.finish(defaultPlayerRuntime()), RecordingError::None);
    RecordingReader reader;
    ASSERT_EQ(reader.open(sink.bytes()), ReadError::None);
    EXPECT_EQ(reader.width(), 1366);
    EXPECT_EQ(reader.height(), 768);
    EXPECT_EQ(reader.duration(), 0);
    EXPECT_EQ(reader.frameImage().size(), frameImageSize(1366, 768));
    EXPECT_FALSE(reader.nextRecord().has_value());
}

// Pixels that carry both separators verbatim; zstd keeps incompressible
// bytes as they are, so the compressed chunk carries them too.
// Random rows in which, once filtered as chunks are, the separator and the
// marker stand again and again: they turn up in the compressed bytes too.
std::vector<Screen> screensWithSeparatorBytes() {
    // A 40-pixel row is 120 bytes; 30 rows make 3,600 bytes.
    constexpr std::size_t kRow = 40 * 3;
    ScreenSequence sequence(40, 30, 99);
    std::vector<Screen> screens;
    Screen screen = sequence.fillRandom();
    const std::string_view text = "|||@#$@#$||@#$@#$|||||";
    Bytes filtered = screen.pixels;
    // The 22-byte text is stamped every 97 bytes wherever it fits wholly, over the random bytes.
    for (std::size_t at = 0; at + text.size() < filtered.size(); at += 97) {
        std::copy(text.begin(), text.end(), filtered.begin() + static_cast<std::ptrdiff_t>(at));
    }
    for (std::size_t row = 0; row < filtered.size(); row += kRow) {
        std::uint8_t* p = screen.pixels.data() + row;
        for (std::size_t k = 0; k < kRow; ++k) {
            // Each byte is its filtered value plus the pixel byte three places earlier in the same
            // row, the first three taken as they are, so the difference with the byte three back
            // gives filtered again.
            p[k] = static_cast<std::uint8_t>(filtered[row + k] + (k >= 3 ? p[k - 3] : 0));
        }
        // Every row's span is the whole row, so its filter starts where the
        // row does.
        p[0] = p[0] == 0 ? 1 : p[0];
        // The sequence starts all zero, so a nonzero first and last byte makes every row differ
        // from that start at both ends.
        p[kRow - 1] = p[kRow - 1] == 0 ? 1 : p[kRow - 1];
    }
    screens.push_back(screen);
    // The second screen keeps the pixels; only the pointer moves and the time advances by 5.
    screen.pointer = {7, 8};
    screen.time += 5;
    screens.push_back(screen);
    return screens;
}

// First builds the chunk by hand and asserts its compressed bytes really hold both sequences; then
// the writer's chunk region must hold exactly one "|||" per chunk and no "@" at all, and still
// replay.
TEST(RecordingRoundTrip, SeparatorsInCompressedDataDoNotBreakTheFile) {
    const std::vector<Screen> screens = screensWithSeparatorBytes();
    // What the chunk looks like before escaping.
    Bytes records;
    // Each call replaces records with the bytes it is handed, so after flush only the last batch
    // is kept.
    FrameEncoder encoder(40, 30, [&](std::span<const std::uint8_t> r) {
        records.assign(r.begin(), r.end());
        return true;
    });
    for (const Screen& s : screens) {
        encoder.encode(s.pixels.data(), s.pointer, [&] { return s.time; });
    }
    encoder.flush();
    filterSpans(records);
    Bytes compressed;
    ASSERT_TRUE(ChunkCompressor().compress(records, {}, compressed));
    ASSERT_TRUE(testing::contains(compressed, "|||"));
    ASSERT_TRUE(testing::contains(compressed, "@#$@#$"));

    const auto written = testing::record(40, 30, screens);
    RecordingLayout layout;
    ASSERT_EQ(locateRecording(written.file, layout), ReadError::None);
    const std::span<const std::uint8_t> region(written.file.data() + layout.chunkRegion.offset,
                                               layout.chunkRegion.size);
    EXPECT_EQ(testing::countOf(region, "|||"), written.chunks);
    EXPECT_FALSE(testing::contains(region, "@"));
    testing::expectReplays(written, screens);
}

TEST(RecordingRoundTrip, SeparatorsInTheTrailerDoNotBreakTheFile) {
    ScreenSequence sequence(6, 4, 5);
    std::vector<Screen> screens = {sequence.fillRandom(), sequence.movePointer(2, 2)};
    // Duration bytes 7C 7C 7C 40: "|||@" right behind the last "|||".
    screens.back().time = 0x407C7C7C;
    auto written = testing::record(6, 4, screens);
    RecordingLayout layout;
    ASSERT_EQ(locateRecording(written.file, layout), ReadError::None);
    // The BMP reserved field and the low half of the pixel offset are not
    // read; put a whole marker there.
    const std::string_view marker = recording::kSectionMarker;
    std::copy(marker.begin(), marker.end(),
              written.file.begin() + static_cast<std::ptrdiff_t>(layout.trailerOffset + 4 + 6));
    const std::span<const std::uint8_t> trailer(written.file.data() + layout.trailerOffset,
                                                recording::kTrailerSize);
    // The trailer now holds both sequences, yet the replay must find the same records and
    // duration.
    ASSERT_TRUE(testing::contains(trailer, "|||"));
    ASSERT_TRUE(testing::contains(trailer, "@#$@#$"));
    testing::expectReplays(written, screens);
}

// Markers inside the player image, at its end, cut in half, or as the whole image must not disturb
// reading; each image is recorded with buffer 0.
TEST(RecordingRoundTrip, PlayerImageMayHoldMarkersAnywhere) {
    const std::vector<Bytes> images = {
        bytesOf("player @#$@#$ and again @#$@#$ end"),
        bytesOf("player ending in half a marker @#$"),
        bytesOf("player ending in a separator |||"),
        bytesOf("@#$@#$"),
    };
    for (const Bytes& image : images) {
        SCOPED_TRACE(std::string(image.begin(), image.end()));
        ScreenSequence sequence(9, 9, 8);
        std::vector<Screen> screens = {sequence.fillRandom(), sequence.changeRect(1, 1, 2, 2)};
        const auto written = testing::record(9, 9, screens, 0, image);
        testing::expectReplays(written, screens);
    }
}

// Writes through FileSink into a fresh mkdtemp directory, reads the file back, checks its execute
// bits against the umask, and compares its bytes with the same screens recorded in memory.
TEST(RecordingRoundTrip, WritesThroughAFileSink) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pixvane-recording-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const auto path = (dir / "recording.exe").string();
    ScreenSequence sequence(20, 10, 4);
    std::vector<Screen> screens = {sequence.fillRandom(), sequence.movePointer(3, 3),
                                   sequence.changeByte(17, 1)};
    Bytes inMemory;
    {
        // The scope closes the sink and destroys it and the writer before the file is read back.
        FileSink sink(path);
        ASSERT_TRUE(sink.isOpen());
        RecordingWriter writer(sink);
        ASSERT_EQ(writer.start(testing::testPlayerImage(), 20, 10), RecordingError::None);
        for (const Screen& s : screens) {
            ASSERT_EQ(writer.addScreen(s.pixels.data(), s.pointer, [&] { return s.time; }),
                      RecordingError::None);
        }
        ASSERT_EQ(writer.finish(defaultPlayerRuntime()), RecordingError::None);
        EXPECT_TRUE(sink.close());
    }
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    using std::filesystem::perms;
    const perms permissions = std::filesystem::status(path).permissions();
    // Runs by itself: executable wherever it is readable (the umask decides).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_NE(permissions & perms::owner_exec, perms::none);
    // Group and others get execute exactly when the umask leaves their read bit, 0040 or 0004,
    // clear.
    EXPECT_EQ((permissions & perms::group_exec) != perms::none, (mask & 0040) == 0);
    EXPECT_EQ((permissions & perms::others_exec) != perms::none, (mask & 0004) == 0);
    std::filesystem::remove_all(dir);
    // The directory is already removed; the bytes read earlier are compared with a MemorySink
    // recording.
    EXPECT_EQ(file, testing::record(20, 10, screens).file);
}

// Rejects every write, to drive the WriteFailed paths.
class FailingSink final : public ByteSink {
  public:
    bool write(std::span<const std::uint8_t>) override { return false; }
};

TEST(RecordingWriterErrors, AreReportedByValue) {
    const Bytes pixels(4 * 4 * 3, 1);
    const RecordClock clock = [] { return 1; };
    {
        MemorySink sink;
        RecordingWriter writer(sink);
        // Both widths are refused before anything reaches the sink.
        EXPECT_EQ(writer.start(testing::testPlayerImage(), 70'000, 10),
                  RecordingError::UnsupportedScreenSize);
        EXPECT_EQ(writer.start(testing::testPlayerImage(), 0, 10), RecordingError::UnsupportedScreenSize);
        EXPECT_TRUE(sink.bytes().empty());
        // After refused starts the writer is still not started, for addScreen and finish alike.
        EXPECT_EQ(writer.addScreen(pixels.data(), {}, clock), RecordingError::NotStarted);
        EXPECT_EQ(writer.finish(defaultPlayerRuntime()), RecordingError::NotStarted);
    }
    {
        MemorySink sink;
        RecordingWriter writer(sink);
        ASSERT_EQ(writer.start(testing::testPlayerImage(), 4, 4), RecordingError::None);
        const std::size_t before = sink.bytes().size();
        // A runtime the writer refuses writes nothing and leaves it able to finish with a valid
        // one; after that finish and addScreen both report AlreadyFinished.
        EXPECT_EQ(writer.finish(bytesOf("no footer")), RecordingError::BadPlayerRuntime);
        EXPECT_EQ(sink.bytes().size(), before);
        EXPECT_EQ(writer.finish(defaultPlayerRuntime()), RecordingError::None);
        EXPECT_EQ(writer.finish(defaultPlayerRuntime()), RecordingError::AlreadyFinished);
        EXPECT_EQ(writer.addScreen(pixels.data(), {}, clock), RecordingError::AlreadyFinished);
    }
    {
        FailingSink sink;
        RecordingWriter writer(sink);
        // When the sink refuses, start reports WriteFailed and a later finish reports WriteFailed
        // again, not NotStarted.
        EXPECT_EQ(writer.start(testing::testPlayerImage(), 4, 4), RecordingError::WriteFailed);
        EXPECT_EQ(writer.finish(defaultPlayerRuntime()), RecordingError::WriteFailed);
    }
    {
        // A path in a missing directory leaves the sink unopened, and close reports false.
        FileSink sink("/nonexistent-dir-for-pixvane-tests/x.exe");
        EXPECT_FALSE(sink.isOpen());
        EXPECT_FALSE(sink.close());
    }
}

}  // namespace
}  // namespace pixvane
