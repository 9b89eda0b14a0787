// Playback's decisions, driven by a clock of the test's own: which records a
// moment applies, when the board is drawn, and when to look again.

#include "player/playback.h"

#include "recording/format/recording_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace pixvane {
namespace {

using namespace std::chrono_literals;
using testing::appendRecord;
using testing::appendSpan;
using testing::Bytes;

// The board is 8 × 6 pixels, so each stored row is 24 bytes and the frame image holds 144 bytes
// after its start at position 55.
constexpr int kW = 8;
constexpr int kH = 6;
// One sixtieth of a second rounded to whole microseconds; this is the default interval the fixture
// passes to Playback, and what frameIntervalFor gives for 60 Hz.
constexpr PlaybackTime k60Hz = 16'667us;

// Position of board pixel (x, y), top row 0, in the frame image.
std::int32_t positionOf(int x, int y) { return 55 + ((kH - 1 - y) * kW + x) * 3; }

// One pixel to be painted; chunkOf turns each Paint into a 3-byte span at positionOf(x, y).
struct Paint {
    int x, y;
    std::uint8_t value;  // written to all three bytes of the pixel
};

// One frame record as the test writes it; with the default empty paints the header gets a span
// count of 0, which makes a pointer-only record.
struct Rec {
    std::int32_t time;
    std::int16_t pointerX = 0;
    std::int16_t pointerY = 0;
    std::vector<Paint> paints = {};
};

// Serialises records in order into one chunk's raw bytes: a header whose span count is the number
// of paints, then one span per paint. For example, paint (1, 0) lands at 55 + ((6 - 1 - 0) * 8 +
// 1) * 3 = 178.
Bytes chunkOf(const std::vector<Rec>& records) {
    Bytes raw;
    for (const Rec& r : records) {
        appendRecord(raw,
                     FrameRecord{r.pointerX, r.pointerY, r.time, static_cast<std::int16_t>(r.paints.size())});
        for (const Paint& p : r.paints) {
            appendSpan(raw, positionOf(p.x, p.y), Bytes(3, p.value));
        }
    }
    return raw;
}

// Each inner vector becomes one chunk, kept in the given order. The duration is written into the
// file as given and defaults to 0.
Bytes fileOf(const std::vector<std::vector<Rec>>& chunks, std::int32_t duration = 0) {
    std::vector<Bytes> raw;
    for (const auto& chunk : chunks) {
        raw.push_back(chunkOf(chunk));
    }
    return testing::assembleFile(kW, kH, duration, raw);
}

// The frame image is indexed from zero at position minus one, so board pixel (0, 5) at position 55
// is byte 54. Since a Paint writes the same value to all three bytes, reading the first byte is
// enough.
std::uint8_t pixelAt(const RecordingReader& reader, int x, int y) {
    return reader.frameImage()[static_cast<std::size_t>(positionOf(x, y) - 1)];
}

// open keeps the file bytes in m_file and then builds a new Playback over the reader. Calling open
// again replaces both, which the split-screen cases rely on when they loop.
class PlaybackTest : public ::testing::Test {
  protected:
    void open(const Bytes& file, PlaybackTime interval = k60Hz) {
        m_file = file;
        ASSERT_EQ(m_reader.open(m_file), ReadError::None);
        m_playback = std::make_unique<Playback>(m_reader, interval);
    }
    // `at` is the time since playback began, not a wall-clock reading.
    PlaybackStep step(PlaybackTime at) { return m_playback->step(at); }

    Bytes m_file;
    RecordingReader m_reader;
    // This is declared last, so it is destroyed before the reader and the bytes it was built over.
    std::unique_ptr<Playback> m_playback;
};

// The interval is 1 s divided by the rate and rounded: 144 Hz gives 6,944.4 µs, so 6,944, and
// 59.94 Hz gives 16,683.35 µs, so 16,683. Zero, negative, NaN and 1e6 Hz all fall back to the 60
// Hz interval.
TEST(PlaybackFrameInterval, FollowsTheRefreshRateOr60Hz) {
    struct Case {
        double hz;
        PlaybackTime interval;
    };
    const Case cases[] = {{60.0, 16'667us}, {144.0, 6'944us},  {59.94, 16'683us}, {1.0, 1'000'000us},
                          {0.0, 16'667us},  {-75.0, 16'667us}, {NAN, 16'667us},   {1e6, 16'667us}};
    for (const Case& c : cases) {
        EXPECT_EQ(frameIntervalFor(c.hz), c.interval) << c.hz << " Hz";
    }
}

// A stated duration of 9 s does not keep an empty recording running: the first step already
// reports finished, with nothing to draw and no time to wake.
TEST_F(PlaybackTest, NoChunksPlaysNothingAndEndsAtOnce) {
    open(fileOf({}, 9000));
    const PlaybackStep first = step(0us);
    EXPECT_EQ(first.applied, 0);
    EXPECT_FALSE(first.draw.has_value());
    EXPECT_FALSE(first.wakeAt.has_value());
    EXPECT_TRUE(m_playback->finished());
    EXPECT_EQ(m_playback->draws(), 0);
}

// Records fall due at 0, 100 and 250 ms. Each step applies only what is due and returns the next
// record's time as wakeAt.
TEST_F(PlaybackTest, EachRecordWaitsForItsTimeAndIsThenDrawn) {
    open(fileOf({{{0, 1, 1, {{0, 0, 0x10}}}, {100, 2, 2, {{1, 0, 0x20}}}, {250, 3, 3, {{2, 0, 0x30}}}}}));

    const PlaybackStep atStart = step(0us);
    EXPECT_EQ(atStart.applied, 1);
    ASSERT_TRUE(atStart.draw.has_value());
    EXPECT_EQ(atStart.draw->area, (PixelRect{0, 0, 1, 1}));
    EXPECT_EQ(atStart.draw->pointer, (PointerPosition{1, 1}));
    EXPECT_EQ(atStart.wakeAt, PlaybackTime(100ms));

    // One microsecond early: nothing is applied, and wakeAt still names 100 ms.
    const PlaybackStep early = step(99'999us);
    EXPECT_EQ(early.applied, 0);
    EXPECT_FALSE(early.draw.has_value());
    EXPECT_EQ(early.wakeAt, PlaybackTime(100ms));
    EXPECT_EQ(pixelAt(m_reader, 1, 0), 0) << "applied before its time";

    const PlaybackStep onTime = step(100ms);
    EXPECT_EQ(onTime.applied, 1);
    ASSERT_TRUE(onTime.draw.has_value());
    EXPECT_EQ(onTime.draw->area, (PixelRect{1, 0, 1, 1}));
    // The draw carries the record's own time in milliseconds, not the step time.
    EXPECT_EQ(onTime.draw->time, 100);
    EXPECT_EQ(pixelAt(m_reader, 1, 0), 0x20);
    EXPECT_EQ(pixelAt(m_reader, 2, 0), 0) << "the next record is not applied yet";
    EXPECT_EQ(onTime.wakeAt, PlaybackTime(250ms));
}

// The test follows wakeAt from step to step. Each step applies and draws one record, and the last
// step returns no wakeAt, which marks the end.
TEST_F(PlaybackTest, SeveralRecordsOfOneChunkAreEachAppliedAndDrawn) {
    open(fileOf({{{0, 0, 0, {{0, 0, 1}}}, {40, 0, 0, {{1, 1, 2}}}, {80, 0, 0, {{2, 2, 3}}}}}));
    const PixelRect areas[] = {{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 2, 1, 1}};
    PlaybackTime at = 0us;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const PlaybackStep s = step(at);
        EXPECT_EQ(s.applied, 1);
        ASSERT_TRUE(s.draw.has_value());
        EXPECT_EQ(s.draw->area, areas[i]);
        EXPECT_EQ(pixelAt(m_reader, i, i), i + 1);
        if (i < 2) {
            ASSERT_TRUE(s.wakeAt.has_value());
            at = *s.wakeAt;
        } else {
            EXPECT_FALSE(s.wakeAt.has_value());
        }
    }
    EXPECT_EQ(m_playback->recordsApplied(), 3);
    EXPECT_EQ(m_playback->draws(), 3);
    EXPECT_TRUE(m_playback->finished());
}

// A single step at 5 s applies all three records across both chunks. The draw area is the union of
// the pixels (0,0), (1,0) and (2,0), which is {0,0,3,1}. The pointer and time come from the last
// record.
TEST_F(PlaybackTest, RecordsWhoseTimeHasPassedApplyWithoutWaiting) {
    open(fileOf({{{0, 0, 0, {{0, 0, 1}}}, {1000, 0, 0, {{1, 0, 2}}}}, {{2000, 5, 4, {{2, 0, 3}}}}}));
    const PlaybackStep late = step(5s);
    EXPECT_EQ(late.applied, 3);
    ASSERT_TRUE(late.draw.has_value());
    EXPECT_EQ(late.draw->area, (PixelRect{0, 0, 3, 1}));
    EXPECT_EQ(late.draw->pointer, (PointerPosition{5, 4}));
    EXPECT_EQ(late.draw->time, 2000);
    EXPECT_FALSE(late.wakeAt.has_value());
    EXPECT_EQ(m_playback->endedAt(), PlaybackTime(5s));
    // Lateness is the step time minus each record's time: 5 s, 4 s and 3 s. The maximum is 5 s and
    // the sum is 12 s.
    EXPECT_EQ(m_playback->maxLateness(), PlaybackTime(5s));
    EXPECT_EQ(m_playback->totalLateness(), PlaybackTime(5s + 4s + 3s));
}

// A record with no spans still produces a draw, with an empty area, so that the pointer can move
// on screen.
TEST_F(PlaybackTest, PointerOnlyRecordRedrawsWithThePointerMoved) {
    open(fileOf({{{0, 1, 1, {{0, 0, 9}}}, {50, 6, 4, {}}}}));
    step(0us);
    const PlaybackStep moved = step(50ms);
    EXPECT_EQ(moved.applied, 1);
    ASSERT_TRUE(moved.draw.has_value());
    EXPECT_TRUE(moved.draw->area.empty());
    EXPECT_EQ(moved.draw->pointer, (PointerPosition{6, 4}));
    EXPECT_EQ(pixelAt(m_reader, 0, 0), 9);
}

// The two halves share time and pointer and are applied in one step as a single draw. Their paints
// at (0,0) and (7,5) make the area the whole 8 × 6 board. In the second case, playback must read
// the next chunk before it decides to draw.
TEST_F(PlaybackTest, ASplitScreenIsDrawnOnceAndComplete) {
    // The recorder writes a screen with too many spans as consecutive records
    // with the same time and pointer; here the top and the bottom half.
    const Rec before{0, 3, 3, {{0, 0, 1}}};
    const Rec top{100, 3, 3, {{0, 0, 0x51}, {7, 2, 0x52}}};
    const Rec bottom{100, 3, 3, {{0, 3, 0x53}, {7, 5, 0x54}}};
    struct Case {
        const char* name;
        std::vector<std::vector<Rec>> chunks;
    };
    const std::vector<Case> cases = {
        {"in one chunk", {{before, top, bottom}}},
        {"across two chunks", {{before, top}, {bottom}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(fileOf(c.chunks));
        step(0us);
        EXPECT_FALSE(step(99ms).draw.has_value());
        const PlaybackStep s = step(100ms);
        EXPECT_EQ(s.applied, 2);
        ASSERT_TRUE(s.draw.has_value());
        EXPECT_EQ(s.draw->area, (PixelRect{0, 0, 8, 6}));
        for (const Paint& p : {Paint{0, 0, 0x51}, Paint{7, 2, 0x52}, Paint{0, 3, 0x53}, Paint{7, 5, 0x54}}) {
            EXPECT_EQ(pixelAt(m_reader, p.x, p.y), p.value);
        }
        EXPECT_FALSE(s.wakeAt.has_value());
        // One draw at 0 ms and one at 100 ms: the split record never produces a half-finished
        // draw.
        EXPECT_EQ(m_playback->draws(), 2);
    }
}

// Steps whenever Playback asks, as the window's timer does on time.
struct TimedRun {
    // The clock times at which a step returned a draw.
    std::vector<PlaybackTime> drawTimes;
    int steps = 0;
};
// Steps at 0 and then at each wakeAt until none is returned. It also stops if wakeAt does not move
// forward, so that a wrong answer fails the test instead of looping forever.
TimedRun runOnTime(Playback& playback) {
    TimedRun run;
    PlaybackTime at = 0us;
    while (true) {
        const PlaybackStep s = playback.step(at);
        ++run.steps;
        if (s.draw) {
            run.drawTimes.push_back(at);
        }
        if (!s.wakeAt) {
            return run;
        }
        EXPECT_GT(*s.wakeAt, at) << "asked to step again at once";
        if (*s.wakeAt <= at) {
            return run;
        }
        at = *s.wakeAt;
    }
}

// The 21 records at 0, 5, …, 100 ms each paint pixel (i % 8, i / 8) with value i + 1.
TEST_F(PlaybackTest, DrawsAtMostOncePerDisplayFrameAndAppliesEveryRecord) {
    // A record every 5 ms for 100 ms, each painting its own pixel.
    std::vector<Rec> records;
    for (int i = 0; i <= 20; ++i) {
        records.push_back(Rec{i * 5, 0, 0, {{i % kW, i / kW, static_cast<std::uint8_t>(i + 1)}}});
    }
    open(fileOf({records}));
    const TimedRun run = runOnTime(*m_playback);
    EXPECT_EQ(m_playback->recordsApplied(), 21);
    for (int i = 0; i <= 20; ++i) {
        EXPECT_EQ(pixelAt(m_reader, i % kW, i / kW), i + 1);
    }
    // Display frames 0 ... 6 of 16.667 ms hold the 100 ms: one draw in each.
    ASSERT_EQ(run.drawTimes.size(), 7u);
    // Dividing two durations gives the index of the display frame: draw i must fall in frame i.
    // Since 6 × 16,667 µs = 100,002 µs, the record at 100 ms falls due in frame 5 and is drawn at
    // or after the start of frame 6, within one interval.
    for (std::size_t i = 0; i < run.drawTimes.size(); ++i) {
        EXPECT_EQ(run.drawTimes[i] / k60Hz, static_cast<std::int64_t>(i));
    }
    EXPECT_LT(run.drawTimes.back() - 100ms, k60Hz);
}

// Rounding i × 1000 / 60 gives times such as 0, 17, 33 and 50 ms. The gaps of 16 or 17 ms sit
// around the 16.667 ms interval, yet each record must get its own draw.
TEST_F(PlaybackTest, SixtyRecordsASecondAreAllDrawnWithoutFallingBehind) {
    // Ten seconds as a 60 Hz recorder stamps them: whole milliseconds.
    std::vector<Rec> records;
    for (int i = 0; i < 600; ++i) {
        records.push_back(Rec{static_cast<std::int32_t>(std::lround(i * 1000.0 / 60.0)),
                              0,
                              0,
                              {{i % kW, (i / kW) % kH, static_cast<std::uint8_t>(i)}}});
    }
    open(fileOf({records}));
    const TimedRun run = runOnTime(*m_playback);
    EXPECT_EQ(m_playback->recordsApplied(), 600);
    EXPECT_EQ(m_playback->draws(), 600);
    ASSERT_EQ(run.drawTimes.size(), 600u);
    for (std::size_t i = 0; i < 600; ++i) {
        // Each record is drawn in the display frame after it fell due at the latest.
        EXPECT_LT(run.drawTimes[i] - std::chrono::milliseconds(records[i].time), k60Hz) << "record " << i;
    }
}

TEST_F(PlaybackTest, MalformedChunksAreSkippedAndCounted) {
    Bytes file = fileOf({{{0, 0, 0, {{0, 0, 1}}}}, {{10, 0, 0, {{1, 0, 2}}}}});
    RecordingLayout layout;
    ASSERT_EQ(locateRecording(file, layout), ReadError::None);
    const auto pieces = splitChunks(file, layout.chunkRegion);
    ASSERT_EQ(pieces.size(), 2u);
    // Flipping one bit in the middle of the first chunk's stored bytes leaves its framing intact
    // but spoils its content.
    file[pieces[0].offset + pieces[0].size / 2] ^= 0x40;  // the first chunk no longer decompresses
    open(file);
    const TimedRun run = runOnTime(*m_playback);
    EXPECT_EQ(m_playback->recordsApplied(), 1);
    // The first chunk's record is never applied, so pixel (0,0) stays at zero. The second chunk
    // still plays, and counts as the one draw.
    EXPECT_EQ(pixelAt(m_reader, 0, 0), 0);
    EXPECT_EQ(pixelAt(m_reader, 1, 0), 2);
    EXPECT_EQ(m_reader.malformedChunks(), 1u);
    EXPECT_EQ(run.drawTimes.size(), 1u);
}

}  // namespace
}  // namespace pixvane
