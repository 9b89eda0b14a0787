/*
 * Applies the records due at each step, merges their spans into one pending change, and hands that
 * change out at most once per display frame on a grid counted from the start tick. noteSpans reads
 * the reader's last record bytes, so it must run straight after nextRecord.
 */
#include "player/playback.h"

#include "player/frame_pixels.h"

#include <algorithm>
#include <cmath>

namespace pixvane {

using namespace recording;

PlaybackTime frameIntervalFor(double refreshRate) {
    // Written as a negated range test so that NaN, which fails every comparison, also gets 60 Hz.
    if (!(refreshRate >= 1.0 && refreshRate <= 1000.0)) {  // also catches NaN
        refreshRate = 60.0;
    }
    // Example: 60 Hz gives 16667 microseconds, 144 Hz gives 6944.
    return PlaybackTime(std::llround(1'000'000.0 / refreshRate));
}

namespace {

PlaybackTime recordTime(const FrameRecord& record) { return std::chrono::milliseconds(record.time); }

}  // namespace

Playback::Playback(RecordingReader& reader, PlaybackTime frameInterval)
    : m_reader(reader), m_frameInterval(std::max(frameInterval, PlaybackTime(1))) {}

void Playback::noteSpans() {
    // The reader checked the record: every span lies inside the data and the frame.
    const auto bytes = m_reader.lastRecordBytes();
    const FrameRecord record = readFrameRecord(bytes.data());
    // The spans follow the record header, each a span header and then its bytes.
    std::size_t at = kFrameRecordHeaderSize;
    for (int i = 0; i < record.spanCount; ++i) {
        const RowSpan span = readRowSpan(bytes.data() + at);
        m_change.area =
            m_change.area.united(spanArea(span.position, span.length, m_reader.width(), m_reader.height()));
        at += kRowSpanHeaderSize + static_cast<std::size_t>(span.length);
    }
}

PlaybackStep Playback::step(PlaybackTime elapsed) {
    PlaybackStep result;
    if (m_finished) {
        return result;
    }
    elapsed = std::max(elapsed, PlaybackTime(0));
    while (const auto next = m_reader.peekRecord()) {
        // A record whose time equals elapsed is due now, so records with the same time are applied
        // in one step.
        if (recordTime(*next) > elapsed) {
            break;
        }
        const auto record = m_reader.nextRecord();
        noteSpans();
        m_change.pointer = PointerPosition{record->pointerX, record->pointerY};
        m_change.time = record->time;
        m_drawPending = true;
        ++m_applied;
        ++result.applied;
        // How far elapsed had gone past the record's time when it was applied.
        const PlaybackTime late = elapsed - recordTime(*record);
        m_maxLateness = std::max(m_maxLateness, late);
        m_totalLateness += late;
    }

    // Example: interval 16667 and elapsed 50000 give frame 2; if frame 2 already had its draw,
    // this change waits for frame 3.
    const std::int64_t frame = elapsed / m_frameInterval;
    if (m_drawPending && frame > m_lastDrawFrame) {
        result.draw = m_change;
        m_change.area = {};
        m_drawPending = false;
        m_lastDrawFrame = frame;
        ++m_draws;
    }

    if (m_drawPending) {
        // The start of the next grid frame: after a draw in frame 2 at 16667 microseconds, 50001.
        result.wakeAt = m_frameInterval * (m_lastDrawFrame + 1);
    } else if (const auto next = m_reader.peekRecord()) {
        result.wakeAt = recordTime(*next);
    } else {
        // Only once no draw is waiting and no record is left, so the last change is always drawn
        // before playback counts as over.
        m_finished = true;
        m_endedAt = elapsed;
    }
    return result;
}

}  // namespace pixvane
