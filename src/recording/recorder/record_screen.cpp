#include "recording/recorder/record_screen.h"

#include "common/error_text.h"
#include "recording/format/byte_sink.h"
#include "recording/format/recording_writer.h"
#include "recording/recorder/frame_rows.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <limits>
#include <system_error>
#include <vector>

namespace pixvane {

namespace {

std::int16_t clampToInt16(int value) {
    return static_cast<std::int16_t>(std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                                                     std::numeric_limits<std::int16_t>::max()));
}

// A position the desktop gave, as a record holds it: never the one that
// stands for an unknown pointer.
PointerPosition recordedPointer(QPoint at) {
    PointerPosition pointer{clampToInt16(at.x()), clampToInt16(at.y())};
    if (!pointer.isKnown()) {
        ++pointer.y;
    }
    return pointer;
}

// What the desktop says was drawn on is trusted for a second at most: a
// change it does not report (a program that draws behind the compositor's
// back, a damage report lost on the way) shows in the recording within a
// second.
constexpr std::chrono::seconds kWholeScreenEvery{1};

QString systemError(int error) { return QString::fromStdString(systemErrorText(error == 0 ? EIO : error)); }

QString sizeText(QSize size) { return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()); }

std::chrono::nanoseconds pacingPeriod(int passesPerSecond) {
    if (passesPerSecond <= 0) {
        return std::chrono::nanoseconds::zero();
    }
    return std::chrono::nanoseconds(std::chrono::seconds(1)) / passesPerSecond;
}

std::int32_t millisecondsBetween(RecorderClock::TimePoint from, RecorderClock::TimePoint to) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(elapsed, 0, std::numeric_limits<std::int32_t>::max()));
}

QString writeError(RecordingError error, const FileSink& sink) {
    if (error == RecordingError::CompressionFailed) {
        return QStringLiteral("压缩录象数据失败");
    }
    return QStringLiteral("写入文件失败：%1").arg(systemError(sink.error()));
}

// Why a recording ended, while its file is still being finished.
struct LoopEnd {
    RecordingEnd end = RecordingEnd::Stopped;
    QString detail;
};

}  // namespace

RecordingOutcome RecordScreen(const RecordingJob& job, StopFlag& stopRequested,
                              const std::function<void()>& finishing) {
    assert(job.clock != nullptr);
    RecordingOutcome outcome;
    // The file may have been made already: a refusal takes it away again.
    std::shared_ptr<RecordingTarget> target = job.target;
    const auto refuse = [&outcome, &target](RecordingEnd end, QString detail) {
        if (target) {
            target->discard();
        }
        outcome.end = end;
        outcome.detail = std::move(detail);
        return outcome;
    };

    // Everything that can be checked is checked before the file is made, so
    // that a recording that cannot run leaves no file behind.
    std::unique_ptr<ScreenSource> screen = job.screens ? job.screens() : nullptr;
    if (!screen) {
        return refuse(RecordingEnd::CannotReadScreen, QStringLiteral("没有可以录象的屏幕"));
    }
    if (const QString why = screen->prepareRecording(); !why.isEmpty()) {
        return refuse(RecordingEnd::CannotReadScreen, why);
    }
    const QSize size = screen->currentScreenSize();
    if (size.isEmpty()) {
        return refuse(RecordingEnd::CannotReadScreen, QStringLiteral("无法读取屏幕的大小"));
    }
    if (!isRecordableScreen(size.width(), size.height())) {
        return refuse(RecordingEnd::ScreenNotRecordable,
                      QStringLiteral("屏幕大小为 %1，录象文件容纳不下").arg(sizeText(size)));
    }
    QImage grabbed;
    // One pixel tells whether the screen can be read at all.
    switch (screen->grab(QRect(0, 0, 1, 1), grabbed)) {
        case GrabStatus::Ok:
            break;
        case GrabStatus::UnsupportedDepth:
            return refuse(RecordingEnd::CannotReadScreen,
                          QStringLiteral("无法读取色深为 %1 位的屏幕").arg(screen->depth()));
        case GrabStatus::Failed:
            return refuse(RecordingEnd::CannotReadScreen, QStringLiteral("无法读取屏幕"));
    }
    if (playerRuntimeSizeAtEnd(job.playerRuntime) != job.playerRuntime.size()) {
        return refuse(RecordingEnd::WriteFailed, QStringLiteral("播放器的运行库数据已损坏"));
    }

    if (!target) {
        target = std::make_shared<RecordingTarget>();
        if (const QString why = target->create(job.path); !why.isEmpty()) {
            return refuse(RecordingEnd::CannotCreateFile, why);
        }
    }
    FileSink sink(target->takeDescriptor());
    const auto discardFile = [&] {
        sink.close();
        target->discard();
    };
    RecordingWriter writer(sink, job.options.compression);
    // The file plays after every chunk: a program killed while it records
    // loses only the records not yet in a chunk.
    writer.keepPlayable(job.playerRuntime);
    if (writer.start(job.playerImage, size.width(), size.height(), job.options.recordBufferSize) !=
        RecordingError::None) {
        // Not even the player is in the file: it could never play.
        const QString detail = writeError(RecordingError::WriteFailed, sink);
        discardFile();
        return refuse(RecordingEnd::WriteFailed, detail + QStringLiteral("；文件已删除"));
    }
    outcome.path = target->writingPath();
    if (job.started) {
        job.started();
    }

    // Allocated once: a pass only reuses them. `pixels` keeps the whole
    // screen from pass to pass; each pass rewrites only what the feed says
    // may have changed.
    std::vector<std::uint8_t> pixels(frameImageSize(size.width(), size.height()) -
                                     recording::kFrameHeaderSize);
    std::vector<RowWindow> windows(static_cast<std::size_t>(size.height()));
    const std::unique_ptr<ScreenFeed> feed = screen->openFeed();
    ScreenFrame frame;
    RecorderClock& clock = *job.clock;
    const std::chrono::nanoseconds period = pacingPeriod(job.options.passesPerSecond);
    const RecorderClock::TimePoint loopStart = clock.now();
    // A record carries the moment its pixels were read, not the moment it
    // was complete: converting, comparing and handing a full buffer over can
    // take long on a large screen of a busy machine, and that must not move
    // what the player shows later than it happened.
    std::int32_t readAt = 0;
    const RecordClock recordTime = [&readAt] { return readAt; };
    // Unknown until the desktop says where it is.
    PointerPosition pointer = PointerPosition::unknown();
    RecorderClock::TimePoint lastWholeScreen;
    LoopEnd loopEnd;

    // The first pass runs even when the stop came first (`record` followed
    // at once by `stop`): a recording holds at least its first picture.
    for (bool first = true; first || !stopRequested.isRequested(); first = false) {
        const RecorderClock::TimePoint passStart = clock.now();
        // The encoder's previous image and the trailer describe the size at
        // the start: a frame of another size cannot be encoded against them.
        const QSize now = screen->currentScreenSize();
        if (now != size) {
            loopEnd = {RecordingEnd::ScreenSizeChanged,
                       QStringLiteral("屏幕大小从 %1 变为 %2").arg(sizeText(size), sizeText(now))};
            break;
        }
        // A pointer on another screen has no position here: it stays where
        // it was last seen.
        if (const std::optional<QPoint> at = screen->pointerPosition()) {
            pointer = recordedPointer(*at);
        }
        const bool wholeDue = first || passStart - lastWholeScreen >= kWholeScreenEvery;
        if (wholeDue) {
            lastWholeScreen = passStart;
        }
        const GrabStatus status =
            feed->capture(frame, wholeDue ? CaptureScope::Whole : CaptureScope::Changes);
        readAt = millisecondsBetween(loopStart, clock.now());
        if (const QString why = feed->whyEnded(); !why.isEmpty()) {
            loopEnd = {RecordingEnd::DesktopEnded, why};
            break;
        }
        if (status != GrabStatus::Ok || frame.size != size) {
            // The size may have changed between the check and the grab.
            const QSize after = screen->currentScreenSize();
            if (after != size) {
                loopEnd = {RecordingEnd::ScreenSizeChanged,
                           QStringLiteral("屏幕大小从 %1 变为 %2").arg(sizeText(size), sizeText(after))};
            } else {
                loopEnd = {RecordingEnd::CannotReadScreen, QStringLiteral("截取屏幕失败")};
            }
            break;
        }
        if (!writeChangedRows(frame, pixels, windows)) {
            loopEnd = {RecordingEnd::CannotReadScreen, QStringLiteral("屏幕的像素数据不完整")};
            break;
        }
        ++outcome.passes;
        RecordingError error = writer.addScreen(pixels.data(), pointer, recordTime, windows);
        // The first picture is kept even where it equals the black screen
        // every recording starts from.
        if (first && error == RecordingError::None) {
            error = writer.hold(readAt);
        }
        if (error != RecordingError::None) {
            loopEnd = {RecordingEnd::WriteFailed, writeError(error, sink)};
            break;
        }
        // Paced from the pass's start; a pass that overran is followed at
        // once, and the time it lost is not made up for.
        if (period > std::chrono::nanoseconds::zero()) {
            const RecorderClock::TimePoint deadline = passStart + period;
            if (clock.now() < deadline) {
                clock.sleepUntil(deadline, stopRequested);
            }
        }
    }

    // The recording lasts until it ended, not until its last change: the
    // last picture is held until then (a tutorial's closing pause).
    if (loopEnd.end != RecordingEnd::WriteFailed && outcome.passes > 0) {
        const RecordingError error = writer.hold(millisecondsBetween(loopStart, clock.now()));
        if (error != RecordingError::None) {
            loopEnd = {RecordingEnd::WriteFailed, writeError(error, sink)};
        }
    }
    if (finishing) {
        finishing();
    }
    if (loopEnd.end != RecordingEnd::WriteFailed) {
        const RecordingError error = writer.finish(job.playerRuntime);
        if (error != RecordingError::None) {
            loopEnd = {RecordingEnd::WriteFailed, writeError(error, sink)};
        }
    }
    if (loopEnd.end == RecordingEnd::WriteFailed) {
        // The file ends with a broken chunk or none of the tail: cut it back
        // to the last complete chunk and end it there. Trailer, marker and
        // runtime are small, and the cut has just freed at least as much.
        // The user is told that the file plays up to there; the detail is
        // only the cause.
        if (!sink.truncate(writer.committed().size) ||
            writer.finishCommitted(job.playerRuntime) != RecordingError::None) {
            loopEnd.detail += QStringLiteral("；文件无法收尾（%1），已删除").arg(systemError(sink.error()));
            discardFile();
            outcome.path.clear();
        }
    }
    if (!outcome.path.isEmpty() && !sink.close()) {
        loopEnd = {RecordingEnd::WriteFailed,
                   QStringLiteral("关闭文件失败：%1").arg(systemError(sink.error()))};
    }
    // Only now does the recording take the name of the file it replaces.
    if (!outcome.path.isEmpty() && target->writingPath() != target->path()) {
        if (const QString why = target->commit(); why.isEmpty()) {
            outcome.path = target->path();
        } else if (loopEnd.detail.isEmpty()) {
            loopEnd.detail = why;
        } else {
            loopEnd.detail += QStringLiteral("；") + why;
        }
    }
    outcome.end = loopEnd.end;
    outcome.detail = loopEnd.detail;
    outcome.duration = outcome.path.isEmpty() ? 0 : writer.duration();
    outcome.chunks = outcome.path.isEmpty() ? 0 : writer.chunksWritten();
    return outcome;
}

}  // namespace pixvane
