#include "recorder_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <future>

namespace pixvane {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::ExpectedRecord;
using testing::ScreenScript;
using testing::ScriptedPass;

// The pointer of a record made while the recorder has never been told where
// the pointer is.
constexpr PointerPosition kUnknownPointer{-32768, -32768};

// What an unpaced recording of `passes` holds, worked out from the script
// alone: the first pass always records (the first picture), a later one when
// its picture differs from the one before or the pointer moved since the
// last record; the time is the sum of the grabs' costs, the only thing that
// moves the clock. When the last passes changed nothing, a last record
// without change holds the picture until the stop, the end of the last pass.
std::vector<ExpectedRecord> unpacedRecords(const std::vector<ScriptedPass>& passes, QSize size) {
    std::vector<ExpectedRecord> records;
    Bytes previous(static_cast<std::size_t>(size.width()) * 3 * size.height(), 0);
    PointerPosition pointer = kUnknownPointer;
    PointerPosition recordedPointer;
    std::chrono::milliseconds elapsed{0};
    for (const ScriptedPass& pass : passes) {
        elapsed += pass.cost;
        if (pass.pointer) {
            pointer = PointerPosition{static_cast<std::int16_t>(pass.pointer->x()),
                                      static_cast<std::int16_t>(pass.pointer->y())};
        }
        Bytes rows = testing::frameRowsByPixel(pass.screen);
        if (records.empty() || rows != previous || pointer != recordedPointer) {
            records.push_back({rows, pointer, static_cast<std::int32_t>(elapsed.count())});
            recordedPointer = pointer;
        }
        previous = std::move(rows);
    }
    if (!records.empty() && records.back().time < elapsed.count()) {
        ExpectedRecord held = records.back();
        held.time = static_cast<std::int32_t>(elapsed.count());
        records.push_back(std::move(held));
    }
    return records;
}

class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    std::shared_ptr<ScreenScript> script(QSize size, std::vector<ScriptedPass> passes) const {
        auto s = std::make_shared<ScreenScript>();
        s->size = size;
        s->passes = std::move(passes);
        s->clock = std::make_shared<testing::ManualClock>();
        return s;
    }

    QTemporaryDir m_dir;
};

TEST_F(RecorderTest, RecordingReplaysEveryRecordedFrame) {
    // An odd width: rows of W * 3 bytes are not a multiple of 4.
    const QSize size(37, 23);
    const QImage first = testing::noiseScreen(size, 1);
    const QImage moved = testing::withNoise(first, QRect(3, 4, 10, 5), 2);
    QImage corner = moved;
    corner.setPixel(36, 22, qRgb(1, 2, 3));  // the last byte of the first stored row
    QImage origin = corner;
    origin.setPixel(0, 0, qRgb(4, 5, 6));  // the first byte of the last stored row
    const QImage last = testing::noiseScreen(size, 3);
    const std::vector<ScriptedPass> passes = {
        {first, QPoint(5, 6), 7ms},  {first, QPoint(5, 6), 3ms},   // nothing changed: no record
        {moved, QPoint(5, 6), 12ms}, {moved, QPoint(6, 6), 1ms},   // the pointer alone
        {corner, QPoint(6, 6), 0ms}, {origin, std::nullopt, 4ms},  // the pointer stays where it was
        {last, QPoint(0, 0), 30ms},  {last, QPoint(0, 0), 2ms},
    };
    const std::vector<ExpectedRecord> expected = unpacedRecords(passes, size);
    // Six passes record; the last changed nothing, so a seventh record holds
    // the picture until the stop.
    ASSERT_EQ(expected.size(), 7u);
    ASSERT_EQ(expected.back().rows, testing::frameRowsByPixel(last));
    ASSERT_EQ(expected.back().time, 59);

    struct Case {
        const char* what;
        std::size_t buffer;
    };
    for (const Case c : {Case{"one chunk", recording::kRecordBufferSize}, Case{"a chunk per frame", 0}}) {
        SCOPED_TRACE(c.what);
        auto s = script(size, passes);
        const QString file = path(QStringLiteral("replay.exe"));
        const testing::Recorded recorded = testing::recordScript(s, file, {0, c.buffer});
        EXPECT_EQ(recorded.outcome.end, RecordingEnd::Stopped);
        EXPECT_EQ(recorded.outcome.path, file);
        EXPECT_TRUE(recorded.outcome.detail.isEmpty()) << recorded.outcome.detail.toStdString();
        EXPECT_EQ(recorded.outcome.passes, 8);
        EXPECT_EQ(recorded.outcome.duration, expected.back().time);
        EXPECT_EQ(recorded.finishingCalls, 1);
        EXPECT_EQ(recorded.finishedCalls, 1);
        EXPECT_FALSE(recorded.busyWhenFinished);
        EXPECT_EQ(s->grabsBeyondScript, 0);
        EXPECT_TRUE(s->clock->sleeps.empty()) << "an unpaced recording never sleeps";
        EXPECT_EQ(s->sourcesMade, 1);

        const Bytes bytes = testing::readWholeFile(file);
        testing::expectReplays(bytes, size, expected);
        RecordingReader reader;
        ASSERT_EQ(reader.open(bytes), ReadError::None);
        EXPECT_EQ(reader.chunkCount(), recorded.outcome.chunks);
        if (c.buffer == 0) {
            EXPECT_GT(recorded.outcome.chunks, 1u);
        } else {
            EXPECT_EQ(recorded.outcome.chunks, 1u);
        }
        EXPECT_TRUE(QFileInfo(file).isExecutable());
    }
}

// What a program killed while it records (a hard kill, a power cut) leaves:
// the file as it is on the disk at that moment. It is a program from the
// start, and plays every chunk written so far.
TEST_F(RecorderTest, TheFileAsItIsWhileRecordingIsExecutableAndPlaysItsChunks) {
    const QSize size(40, 30);
    std::vector<ScriptedPass> passes;
    for (std::uint32_t i = 0; i < 6; ++i) {
        passes.push_back({testing::noiseScreen(size, i + 1), QPoint(static_cast<int>(i), 2), 5ms});
    }
    const std::vector<ExpectedRecord> expected = unpacedRecords(passes, size);
    auto s = script(size, passes);
    const QString file = path(QStringLiteral("killed.exe"));
    Bytes asOnDisk;
    bool executable = false;
    // At the fifth grab the first four passes are in chunks of their own (a
    // buffer too small for two frames).
    s->hookPass = 4;
    s->hook = [&] {
        asOnDisk = testing::readWholeFile(file);
        executable = QFileInfo(file).isExecutable();
    };
    const testing::Recorded recorded = testing::recordScript(s, file, {0, 0, ChunkCompression::InCaller});
    ASSERT_EQ(recorded.outcome.end, RecordingEnd::Stopped);
    EXPECT_TRUE(executable);
    testing::expectReplays(asOnDisk, size, {expected.begin(), expected.begin() + 4});
    testing::expectReplays(testing::readWholeFile(file), size, expected);
}

TEST_F(RecorderTest, PassWithoutChangeOrPointerMoveWritesNothing) {
    const QSize size(8, 4);
    const QImage screen = testing::noiseScreen(size, 9);
    auto s = script(size, {{screen, QPoint(1, 1), 5ms},
                           {screen, QPoint(1, 1), 5ms},
                           {screen, QPoint(1, 1), 5ms},
                           {screen, QPoint(2, 1), 5ms}});
    const QString file = path(QStringLiteral("still.exe"));
    const testing::Recorded recorded = testing::recordScript(s, file, {0});
    EXPECT_EQ(recorded.outcome.passes, 4);
    const std::vector<FrameRecord> headers = testing::readAllHeaders(testing::readWholeFile(file));
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_GT(headers[0].spanCount, 0);
    EXPECT_EQ(headers[0].time, 5);
    // The pointer moved, nothing else: a record without spans.
    EXPECT_EQ(headers[1], (FrameRecord{2, 1, 20, 0}));
}

TEST_F(RecorderTest, PointerPositionsAreClampedToSixteenBits) {
    const QSize size(4, 4);
    const QImage a = testing::noiseScreen(size, 1);
    const QImage b = testing::noiseScreen(size, 2);
    struct Case {
        std::optional<QPoint> pointer;
        QImage screen;
        PointerPosition recorded;
    };
    const std::vector<Case> cases = {
        {QPoint(40000, -5), a, {32767, -5}},
        {QPoint(-40000, 70000), a, {-32768, 32767}},
        {QPoint(32767, -32768), a, {32767, -32768}},
        {QPoint(32768, -32769), b, {32767, -32768}},  // clamped to where it was: only the picture records
        {std::nullopt, a, {32767, -32768}},           // no position: the last one stays
        {QPoint(-1, 0), a, {-1, 0}},
    };
    std::vector<ScriptedPass> passes;
    for (const Case& c : cases) {
        passes.push_back({c.screen, c.pointer, 1ms});
    }
    auto s = script(size, passes);
    const QString file = path(QStringLiteral("pointer.exe"));
    testing::recordScript(s, file, {0});
    const std::vector<FrameRecord> headers = testing::readAllHeaders(testing::readWholeFile(file));
    ASSERT_EQ(headers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(headers[i].pointerX, cases[i].recorded.x) << "pass " << i;
        EXPECT_EQ(headers[i].pointerY, cases[i].recorded.y) << "pass " << i;
    }
}

TEST_F(RecorderTest, PassesArePacedFromTheirStartWithoutCatchingUp) {
    // 30 passes a second: a period of 33,333,333 ns. Each row: how long the
    // pass's grab takes, and when the pass should have started.
    struct Case {
        std::chrono::milliseconds cost;
        std::chrono::nanoseconds start;
    };
    const std::vector<Case> cases = {
        {5ms, 0ns},
        {50ms, 33'333'333ns},   // overruns its period ...
        {33ms, 83'333'333ns},   // ... so the next starts when it ends, and keeps its own period
        {34ms, 116'666'666ns},  // overruns by 0.67 ms
        {0ms, 150'666'666ns},   // no burst to make up for the time lost
        {10ms, 183'999'999ns},
    };
    const QSize size(6, 3);
    std::vector<ScriptedPass> passes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        passes.push_back(
            {testing::noiseScreen(size, static_cast<std::uint32_t>(i + 1)), QPoint(1, 1), cases[i].cost});
    }
    auto s = script(size, passes);
    const QString file = path(QStringLiteral("paced.exe"));
    const testing::Recorded recorded = testing::recordScript(s, file, {30});
    ASSERT_EQ(s->grabTimes.size(), cases.size());
    std::vector<ExpectedRecord> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(s->clock->sinceStart(s->grabTimes[i]), cases[i].start) << "pass " << i;
        // Stamped when the record is complete, after the grab.
        const auto done =
            std::chrono::duration_cast<std::chrono::milliseconds>(cases[i].start + cases[i].cost);
        expected.push_back(
            {testing::frameRowsByPixel(passes[i].screen), {1, 1}, static_cast<std::int32_t>(done.count())});
    }
    // Passes 0, 2 and 4 waited; the last pass was told to stop and did not.
    EXPECT_EQ(s->clock->sleeps.size(), 4u);
    testing::expectReplays(testing::readWholeFile(file), size, expected);
    EXPECT_EQ(recorded.outcome.end, RecordingEnd::Stopped);
}

// The desktop's word on what changed is trusted for a second at most: the
// first pass and then the first pass a second or more after the last whole
// one ask the feed for the whole screen.
TEST_F(RecorderTest, TheWholeScreenIsAskedForOnTheFirstPassAndOnceASecondAfter) {
    struct Case {
        const char* what;
        int passesPerSecond;
        std::chrono::milliseconds cost;  // of every grab
        std::vector<int> wholePasses;    // of ten
    };
    const std::vector<Case> cases = {
        {"passes 250 ms apart: exactly a second after", 4, 0ms, {0, 4, 8}},
        {"passes 500 ms apart", 2, 0ms, {0, 2, 4, 6, 8}},
        {"slow grabs, 400 ms apart: 1.2 s after", 4, 400ms, {0, 3, 6, 9}},
        {"unpaced, 300 ms a grab", 0, 300ms, {0, 4, 8}},
    };
    const QSize size(6, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ScriptedPass> passes;
        for (std::uint32_t i = 0; i < 10; ++i) {
            passes.push_back({testing::noiseScreen(size, i + 1), QPoint(1, 1), c.cost});
        }
        auto s = script(size, passes);
        const testing::Recorded recorded =
            testing::recordScript(s, path(QStringLiteral("whole.exe")), {c.passesPerSecond});
        EXPECT_EQ(recorded.outcome.end, RecordingEnd::Stopped);
        std::vector<CaptureScope> expected(passes.size(), CaptureScope::Changes);
        for (const int pass : c.wholePasses) {
            expected[static_cast<std::size_t>(pass)] = CaptureScope::Whole;
        }
        EXPECT_EQ(s->scopes, expected);
    }
}

// A change the desktop does not report (a program drawing behind the
// compositor's back) is recorded with the next whole screen, and not before.
TEST_F(RecorderTest, AChangeTheDesktopDoesNotReportIsRecordedWithinASecond) {
    const QSize size(8, 6);
    const QRect told(1, 1, 2, 2);
    const QRect untold(5, 3, 2, 2);
    const QImage start = testing::noiseScreen(size, 1);
    const QImage drawn = testing::withNoise(start, told, 2);
    const QImage behindItsBack = testing::withNoise(drawn, untold, 3);
    // 4 passes a second: pass 4 starts a second after the first.
    const std::vector<ScriptedPass> passes = {
        {start, QPoint(1, 1), 0ms},         {drawn, QPoint(1, 1), 0ms},
        {behindItsBack, QPoint(1, 1), 0ms}, {behindItsBack, QPoint(1, 1), 0ms},
        {behindItsBack, QPoint(1, 1), 0ms}, {behindItsBack, QPoint(1, 1), 0ms},
    };
    auto s = script(size, passes);
    s->reported = {{}, {told}, {}, {}, {}, {}};
    const QString file = path(QStringLiteral("untold.exe"));
    const testing::Recorded recorded = testing::recordScript(s, file, {4});
    EXPECT_EQ(recorded.outcome.end, RecordingEnd::Stopped);
    const PointerPosition pointer{1, 1};
    testing::expectReplays(testing::readWholeFile(file), size,
                           {
                               {testing::frameRowsByPixel(start), pointer, 0},
                               {testing::frameRowsByPixel(drawn), pointer, 250},
                               {testing::frameRowsByPixel(behindItsBack), pointer, 1000},
                               {testing::frameRowsByPixel(behindItsBack), pointer, 1250},
                           });
}

TEST_F(RecorderTest, ScreenSizeChangeEndsTheRecordingWithTheFramesOfTheOldSize) {
    const QSize size(12, 8);
    std::vector<ScriptedPass> passes;
    for (std::uint32_t i = 0; i < 6; ++i) {
        passes.push_back({testing::noiseScreen(size, i + 1), QPoint(2, 2), 1ms});
    }
    struct Case {
        const char* what;
        QSize newSize;
        bool duringGrab;
        int recordedPasses;  // passes 0 ... n-1 are in the file
        int failedGrabs;
    };
    const Case cases[] = {
        {"smaller, before the pass", QSize(10, 8), false, 3, 0},
        {"larger, before the pass", QSize(16, 9), false, 3, 0},
        {"smaller, during the grab", QSize(12, 6), true, 3, 1},
        // The old area is still on the screen: that grab is good, and the
        // next pass's check ends the recording.
        {"larger, during the grab", QSize(13, 8), true, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = script(size, passes);
        s->resizeAtPass = 3;
        s->newSize = c.newSize;
        s->resizeDuringGrab = c.duringGrab;
        const QString file = path(QStringLiteral("resized.exe"));
        const testing::Recorded recorded = testing::recordScript(s, file, {0});
        EXPECT_EQ(recorded.outcome.end, RecordingEnd::ScreenSizeChanged);
        EXPECT_EQ(recorded.outcome.path, file);
        EXPECT_EQ(recorded.outcome.passes, c.recordedPasses);
        EXPECT_EQ(recorded.finishingCalls, 1);
        EXPECT_EQ(s->grabs, c.recordedPasses);
        EXPECT_EQ(s->failedGrabs, c.failedGrabs);
        const std::vector<ScriptedPass> kept(passes.begin(), passes.begin() + c.recordedPasses);
        // The file describes the old size, its last frame is the last
        // screen of that size.
        testing::expectReplays(testing::readWholeFile(file), size, unpacedRecords(kept, size));
    }
}

TEST_F(RecorderTest, TheDesktopEndingTheScreenEndsTheRecordingWithAFileThatPlaysAndItsReason) {
    const QSize size(12, 8);
    std::vector<ScriptedPass> passes;
    for (std::uint32_t i = 0; i < 5; ++i) {
        passes.push_back({testing::noiseScreen(size, i + 1), QPoint(2, 2), 1ms});
    }
    auto s = script(size, passes);
    s->endAtPass = 3;
    s->endReason = QStringLiteral("shared no more");
    const QString file = path(QStringLiteral("ended.exe"));
    const testing::Recorded recorded = testing::recordScript(s, file, {0});
    EXPECT_EQ(recorded.outcome.end, RecordingEnd::DesktopEnded);
    EXPECT_EQ(recorded.outcome.detail, QStringLiteral("shared no more"));
    EXPECT_EQ(recorded.outcome.path, file);
    EXPECT_EQ(recorded.outcome.passes, 3);
    EXPECT_EQ(recorded.finishingCalls, 1);
    const std::vector<ScriptedPass> kept(passes.begin(), passes.begin() + 3);
    testing::expectReplays(testing::readWholeFile(file), size, unpacedRecords(kept, size));
}

// `record` followed at once by `stop`: the pass under way when the stop
// comes still runs, so the file holds the first picture.
TEST_F(RecorderTest, StopBeforeTheFirstPassStillRecordsTheFirstPicture) {
    const QSize size(20, 10);
    const QImage screen = testing::noiseScreen(size, 1);
    auto s = script(size, {{screen, QPoint(3, 3), 1ms}});
    Recorder* recorder = nullptr;
    Recorder owner(testing::scriptedFactory(s), testing::playerImageBlock(), defaultPlayerRuntime(),
                   s->clock);
    recorder = &owner;
    // Requested on the capture thread before its loop begins.
    s->onCreate = [recorder] { recorder->requestStop(); };
    std::promise<RecordingOutcome> outcome;
    RecorderCallbacks callbacks;
    callbacks.finished = [&outcome](const RecordingOutcome& o) { outcome.set_value(o); };
    const QString file = path(QStringLiteral("first.exe"));
    ASSERT_TRUE(owner.PrepareRecording(file, {}, callbacks));
    owner.wait();
    const RecordingOutcome o = outcome.get_future().get();
    EXPECT_EQ(o.end, RecordingEnd::Stopped);
    EXPECT_EQ(o.passes, 1);
    EXPECT_EQ(o.chunks, 1u);
    EXPECT_EQ(o.duration, 1);
    EXPECT_EQ(s->grabs, 1);
    testing::expectReplays(testing::readWholeFile(file), size,
                           {{testing::frameRowsByPixel(screen), {3, 3}, 1}});
}

// A recording lasts from its start to its stop: the last picture is held
// until then, however long nothing changed; and it holds its first picture,
// even one that is all black with the pointer at the origin.
TEST_F(RecorderTest, TheFirstPictureIsKeptAndTheLastIsHeldUntilTheStop) {
    const QSize size(16, 9);
    const QImage first = testing::noiseScreen(size, 4);
    const QImage changed = testing::withNoise(first, QRect(2, 2, 5, 3), 5);
    const QImage black = testing::blackScreen(size);
    struct Case {
        const char* what;
        std::vector<ScriptedPass> passes;
        std::vector<std::int32_t> times;  // of the records
    };
    const Case cases[] = {
        {"a change, then four seconds of stillness",
         {{first, QPoint(1, 1), 10ms},
          {changed, QPoint(1, 1), 290ms},
          {changed, QPoint(1, 1), 1000ms},
          {changed, QPoint(1, 1), 3000ms}},
         {10, 300, 4300}},
        {"a black screen and the pointer at the origin, still",
         {{black, QPoint(0, 0), 20ms}, {black, QPoint(0, 0), 500ms}, {black, QPoint(0, 0), 480ms}},
         {20, 1000}},
        {"a change in the last pass: nothing to hold",
         {{first, QPoint(1, 1), 10ms}, {changed, QPoint(1, 1), 5ms}},
         {10, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = script(size, c.passes);
        const QString file = path(QStringLiteral("held.exe"));
        const testing::Recorded recorded = testing::recordScript(s, file, {0});
        ASSERT_EQ(recorded.outcome.end, RecordingEnd::Stopped);
        EXPECT_EQ(recorded.outcome.duration, c.times.back()) << "the duration is the time of the stop";
        const Bytes bytes = testing::readWholeFile(file);
        const std::vector<FrameRecord> headers = testing::readAllHeaders(bytes);
        std::vector<std::int32_t> times;
        for (const FrameRecord& header : headers) {
            times.push_back(header.time);
        }
        EXPECT_EQ(times, c.times);
        if (headers.size() == c.times.size() && c.times.size() > 2) {
            EXPECT_EQ(headers.back().spanCount, 0) << "the held picture is not written again";
        }
        testing::expectReplays(bytes, size, unpacedRecords(c.passes, size));
        RecordingReader reader;
        ASSERT_EQ(reader.open(bytes), ReadError::None);
        EXPECT_EQ(reader.duration(), c.times.back());
    }
}

// Where the desktop never says where the pointer is (a wlroots desktop
// draws it into the pixels), the records say that it is unknown, and no
// player draws a second arrow; once seen, a pointer that leaves the screen
// stays where it was last seen.
TEST_F(RecorderTest, APointerNeverSeenIsRecordedAsUnknown) {
    const QSize size(6, 4);
    const QImage a = testing::noiseScreen(size, 1);
    const QImage b = testing::noiseScreen(size, 2);
    const QImage c = testing::noiseScreen(size, 3);
    struct Case {
        std::optional<QPoint> pointer;
        QImage screen;
        PointerPosition recorded;
    };
    const std::vector<Case> cases = {
        {std::nullopt, a, kUnknownPointer},
        {std::nullopt, b, kUnknownPointer},
        {QPoint(3, 2), b, {3, 2}},
        {std::nullopt, c, {3, 2}},
        // A real position never reads as the unknown one.
        {QPoint(-40000, -40000), a, {-32768, -32767}},
    };
    std::vector<ScriptedPass> passes;
    for (const Case& each : cases) {
        passes.push_back({each.screen, each.pointer, 1ms});
    }
    auto s = script(size, passes);
    const QString file = path(QStringLiteral("unknown.exe"));
    testing::recordScript(s, file, {0});
    const std::vector<FrameRecord> headers = testing::readAllHeaders(testing::readWholeFile(file));
    ASSERT_EQ(headers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ((PointerPosition{headers[i].pointerX, headers[i].pointerY}), cases[i].recorded)
            << "pass " << i;
    }
}

// A file that cannot be made, or a name that is no regular file (a FIFO
// would block the open for ever, and then lose the user's FIFO), is refused
// before the recording is said to have started, and the name is left as it
// was.
TEST_F(RecorderTest, ATargetThatCannotBeARecordingIsRefusedBeforeTheStartAndKept) {
    const QSize size(4, 4);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    const QString fifo = path(QStringLiteral("fifo.exe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFifo = path(QStringLiteral("link-to-fifo.exe"));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    // Whoever reads the FIFO makes a write fail: today's recorder would then
    // have deleted it.
    const auto ignoredPipe = std::signal(SIGPIPE, SIG_IGN);
    struct Target {
        QString path;
        QString reason;  // as the user reads it
    };
    const Target targets[] = {
        {path(QStringLiteral("missing/x.exe")), QStringLiteral("文件或文件夹不存在")},
        {path(QStringLiteral("folder")), QStringLiteral("文件夹")},
        {fifo, QStringLiteral("不是普通文件")},
        {linkToFifo, QStringLiteral("不是普通文件")},
        {QStringLiteral("/dev/null"), QStringLiteral("不是普通文件")},
    };
    for (const auto& [target, reason] : targets) {
        SCOPED_TRACE(target.toStdString());
        auto s = script(size, {{testing::noiseScreen(size, 1), QPoint(1, 1), 1ms}});
        Recorder recorder(testing::scriptedFactory(s), testing::playerImageBlock(), defaultPlayerRuntime(),
                          s->clock);
        std::atomic<int> calls{0};
        RecorderCallbacks callbacks{[&calls] { ++calls; }, [&calls](const RecordingOutcome&) { ++calls; }};
        const bool started = recorder.PrepareRecording(target, {}, callbacks);
        EXPECT_FALSE(started);
        if (started) {
            // Today's recorder: unblock its open of the FIFO, so that the
            // test ends and shows what became of it.
            recorder.requestStop();
            const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            recorder.wait();
            if (reader >= 0) {
                ::close(reader);
            }
        }
        EXPECT_FALSE(recorder.isBusy());
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(calls.load(), 0) << "nothing was started that could end";
        EXPECT_EQ(s->sourcesMade, 0);
        ASSERT_TRUE(recorder.lastOutcome().has_value());
        const RecordingOutcome o = *recorder.lastOutcome();
        EXPECT_EQ(o.end, RecordingEnd::CannotCreateFile);
        EXPECT_TRUE(o.path.isEmpty());
        // The file it could not make, and why.
        EXPECT_TRUE(o.detail.contains(target)) << o.detail.toStdString();
        EXPECT_TRUE(o.detail.contains(reason)) << o.detail.toStdString();
    }
    std::signal(SIGPIPE, ignoredPipe);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder"))).isDir());
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0) << "the FIFO is still there";
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(::lstat(QFile::encodeName(linkToFifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2)
        << "nothing was left beside them";
}

// Another user's link under the name (in a shared folder) must not make the
// recording overwrite, or make executable, the file it points to: the name
// is replaced by the new file, by a rename.
TEST_F(RecorderTest, ALinkPlantedUnderTheNameIsReplacedNeverFollowed) {
    const QSize size(8, 6);
    const QImage screen = testing::noiseScreen(size, 7);
    const QString victim = path(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
    }
    const QString target = path(QStringLiteral("rec.exe"));
    ASSERT_TRUE(QFile::link(victim, target));
    auto s = script(size, {{screen, QPoint(1, 1), 5ms}});
    const testing::Recorded recorded = testing::recordScript(s, target, {0});
    ASSERT_EQ(recorded.outcome.end, RecordingEnd::Stopped) << recorded.outcome.detail.toStdString();
    EXPECT_EQ(recorded.outcome.path, target);
    EXPECT_EQ(testing::readWholeFile(victim), testing::bytesOf("keep me"));
    EXPECT_FALSE(QFileInfo(victim).isExecutable());
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    testing::expectReplays(testing::readWholeFile(target), size,
                           {{testing::frameRowsByPixel(screen), {1, 1}, 5}});
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no file left beside";
}

// A recording into the name of an existing file: the old file stays whole
// while the recording runs (a second name of it, a hard link, keeps the old
// bytes for good), and what is recorded so far plays from a new file beside
// it, the one a program killed meanwhile leaves. At the end the new file
// takes the name.
TEST_F(RecorderTest, AnExistingFileIsReplacedOnlyByARenameAtTheEnd) {
    const QSize size(40, 30);
    std::vector<ScriptedPass> passes;
    for (std::uint32_t i = 0; i < 6; ++i) {
        passes.push_back({testing::noiseScreen(size, i + 1), QPoint(static_cast<int>(i), 2), 5ms});
    }
    const std::vector<ExpectedRecord> expected = unpacedRecords(passes, size);
    const QString target = path(QStringLiteral("old.exe"));
    const QString secondName = path(QStringLiteral("second-name.exe"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the old recording");
    }
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(secondName).constData()), 0);
    auto s = script(size, passes);
    Bytes targetWhileRecording;
    QStringList besideWhileRecording;
    Bytes recordedSoFar;
    s->hookPass = 4;
    s->hook = [&] {
        targetWhileRecording = testing::readWholeFile(target);
        besideWhileRecording = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : besideWhileRecording) {
            if (name != QStringLiteral("old.exe") && name != QStringLiteral("second-name.exe")) {
                recordedSoFar = testing::readWholeFile(path(name));
            }
        }
    };
    const testing::Recorded recorded = testing::recordScript(s, target, {0, 0, ChunkCompression::InCaller});
    ASSERT_EQ(recorded.outcome.end, RecordingEnd::Stopped) << recorded.outcome.detail.toStdString();
    EXPECT_EQ(recorded.outcome.path, target);
    EXPECT_EQ(targetWhileRecording, testing::bytesOf("the old recording"));
    ASSERT_EQ(besideWhileRecording.size(), 3) << besideWhileRecording.join(QLatin1Char(' ')).toStdString();
    // At the fifth grab the first four passes are in chunks of their own.
    testing::expectReplays(recordedSoFar, size, {expected.begin(), expected.begin() + 4});
    EXPECT_EQ(testing::readWholeFile(secondName), testing::bytesOf("the old recording"));
    testing::expectReplays(testing::readWholeFile(target), size, expected);
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no file left beside";
}

TEST_F(RecorderTest, ScreenThatCannotBeRecordedLeavesNoFile) {
    struct Case {
        const char* what;
        QSize size;
        RecordingEnd end;
        QString whyNot;
    };
    const Case cases[] = {
        {"no screen size", QSize(0, 0), RecordingEnd::CannotReadScreen, {}},
        {"wider than a recording can say", QSize(70'000, 1), RecordingEnd::ScreenNotRecordable, {}},
        {"a desktop that cannot be recorded", QSize(8, 8), RecordingEnd::CannotReadScreen,
         QStringLiteral("not here")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = script(c.size, {{testing::blackScreen(QSize(1, 1)), QPoint(0, 0), 1ms}});
        s->whyNotRecordable = c.whyNot;
        const QString file = path(QStringLiteral("refused.exe"));
        const testing::Recorded recorded = testing::recordScript(s, file);
        EXPECT_EQ(recorded.outcome.end, c.end);
        EXPECT_FALSE(recorded.outcome.detail.isEmpty());
        if (!c.whyNot.isEmpty()) {
            EXPECT_EQ(recorded.outcome.detail, c.whyNot) << "the desktop's reason, told as it is";
        }
        EXPECT_TRUE(recorded.outcome.path.isEmpty());
        EXPECT_EQ(recorded.finishingCalls, 0);
        EXPECT_EQ(recorded.finishedCalls, 1);
        EXPECT_EQ(s->grabs, 0);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // No source at all (no display).
    Recorder recorder([] { return std::unique_ptr<ScreenSource>(); }, testing::playerImageBlock(),
                      defaultPlayerRuntime());
    ASSERT_TRUE(recorder.PrepareRecording(path(QStringLiteral("none.exe")), {}, {}));
    recorder.wait();
    ASSERT_TRUE(recorder.lastOutcome().has_value());
    EXPECT_EQ(recorder.lastOutcome()->end, RecordingEnd::CannotReadScreen);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("none.exe"))));
}

TEST_F(RecorderTest, NewRecordingIsRefusedWhileOneRecordsOrFinishes) {
    const QSize size(6, 6);
    // Runs until stopped: passes after the script repeat its last screen.
    auto s = script(size, {{testing::noiseScreen(size, 1), QPoint(1, 1), 1ms},
                           {testing::noiseScreen(size, 2), QPoint(1, 1), 1ms}});
    Recorder recorder(testing::scriptedFactory(s), testing::playerImageBlock(), defaultPlayerRuntime(),
                      s->clock);
    std::promise<void> finishingEntered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<RecordingOutcome> firstOutcome;
    RecorderCallbacks callbacks{[&finishingEntered, released] {
                                    finishingEntered.set_value();
                                    released.wait();
                                },
                                [&firstOutcome](const RecordingOutcome& o) { firstOutcome.set_value(o); }};
    const QString first = path(QStringLiteral("first.exe"));
    const QString second = path(QStringLiteral("second.exe"));
    ASSERT_TRUE(recorder.PrepareRecording(first, {30}, callbacks));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(recorder.isBusy());
    EXPECT_FALSE(recorder.PrepareRecording(second, {30}, {}));

    EXPECT_TRUE(recorder.requestStop());
    EXPECT_FALSE(recorder.requestStop()) << "a second stop finds nothing recording";
    finishingEntered.get_future().wait();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.isBusy());
    EXPECT_FALSE(recorder.PrepareRecording(second, {30}, {}));
    release.set_value();
    recorder.wait();
    EXPECT_FALSE(recorder.isBusy());
    EXPECT_FALSE(QFileInfo::exists(second));
    // wait() returned: the first file is complete.
    EXPECT_EQ(firstOutcome.get_future().get().end, RecordingEnd::Stopped);
    RecordingReader reader;
    const Bytes bytes = testing::readWholeFile(first);
    EXPECT_EQ(reader.open(bytes), ReadError::None);

    // Once it is done, the next one starts.
    std::promise<RecordingOutcome> secondOutcome;
    ASSERT_TRUE(recorder.PrepareRecording(
        second, {30},
        {nullptr, [&secondOutcome](const RecordingOutcome& o) { secondOutcome.set_value(o); }}));
    recorder.requestStop();
    recorder.wait();
    EXPECT_EQ(secondOutcome.get_future().get().end, RecordingEnd::Stopped);
    EXPECT_EQ(reader.open(testing::readWholeFile(second)), ReadError::None);
}

TEST_F(RecorderTest, DestroyingTheRecorderStopsAndCompletesTheFile) {
    const QSize size(6, 6);
    const QImage screen = testing::noiseScreen(size, 5);
    auto s = script(size, {{screen, QPoint(1, 1), 1ms}});
    std::promise<void> passRan;
    s->hookPass = 0;
    s->hook = [&passRan] { passRan.set_value(); };
    std::optional<RecordingOutcome> outcome;
    const QString file = path(QStringLiteral("destroyed.exe"));
    {
        Recorder recorder(testing::scriptedFactory(s), testing::playerImageBlock(), defaultPlayerRuntime(),
                          s->clock);
        ASSERT_TRUE(recorder.PrepareRecording(
            file, {30}, {nullptr, [&outcome](const RecordingOutcome& o) { outcome = o; }}));
        passRan.get_future().wait();
    }
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->end, RecordingEnd::Stopped);
    EXPECT_GE(outcome->passes, 1);
    const Bytes bytes = testing::readWholeFile(file);
    // The picture of the first pass, held until the recorder went: a second
    // record without change at that moment, when it came after the first.
    std::vector<ExpectedRecord> expected{{testing::frameRowsByPixel(screen), {1, 1}, 1}};
    if (outcome->duration > 1) {
        expected.push_back({testing::frameRowsByPixel(screen), {1, 1}, outcome->duration});
    }
    testing::expectReplays(bytes, size, expected);
}

// Qt's Wayland plugin ends the process with _exit() right after it says that
// its connection to the compositor broke: no exit handler runs. By the time
// that message has been given, the recording under way must be a complete
// file with every picture recorded so far.
TEST_F(RecorderTest, TheWaylandPluginsLastWordFinishesTheRecordingBeforeTheProcessEnds) {
    const QSize size(24, 16);
    std::vector<ScriptedPass> passes;
    for (std::uint32_t i = 0; i < 4; ++i) {
        passes.push_back({testing::noiseScreen(size, i + 1), QPoint(2, 2), 1ms});
    }
    auto s = script(size, passes);
    std::promise<void> recorded;
    s->hookPass = 3;
    s->hook = [&recorded] { recorded.set_value(); };
    // The script's last screen repeats until the stop: a recording under way.
    s->afterLastPass = [] {};
    const QString file = path(QStringLiteral("compositor-gone.exe"));
    Recorder recorder(testing::scriptedFactory(s), testing::playerImageBlock(), defaultPlayerRuntime(),
                      s->clock);
    ASSERT_TRUE(recorder.PrepareRecording(file, {30}, {}));
    recorded.get_future().wait();
    qWarning("The Wayland connection broke. Did the Wayland compositor die?");
    // Here Qt calls _exit().
    const bool busy = recorder.isBusy();
    const Bytes onDisk = testing::readWholeFile(file);
    recorder.requestStop();
    recorder.wait();
    EXPECT_FALSE(busy) << "the file was still being recorded";
    const std::vector<FrameRecord> headers = testing::readAllHeaders(onDisk);
    EXPECT_GE(headers.size(), 4u) << "every picture recorded until then";
    RecordingReader reader;
    ASSERT_EQ(reader.open(onDisk), ReadError::None);
    EXPECT_EQ(reader.malformedChunks(), 0u);
}

TEST(StopFlag, RequestEndsAWaitAtOnce) {
    StopFlag flag;
    EXPECT_FALSE(flag.waitUntil(std::chrono::steady_clock::now()));
    // An hour: the test would hang if the request did not end the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
    std::thread requester([&flag] { flag.request(); });
    EXPECT_TRUE(flag.waitUntil(deadline));
    requester.join();
    EXPECT_TRUE(flag.isRequested());
    EXPECT_TRUE(flag.waitUntil(deadline));
    flag.reset();
    EXPECT_FALSE(flag.isRequested());
}

}  // namespace
}  // namespace pixvane
