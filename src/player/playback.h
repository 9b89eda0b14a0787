#pragma once

// One recording's playback, apart from any window: which records are due at
// a moment, when the board is to be drawn, and when to look again. The
// window supplies the time (elapsed since the start tick, which it takes
// just before the first record) and does the drawing.
//
// Every record whose time has come is applied at once; the board is drawn at
// most once per display frame. Display frames are counted on a fixed grid
// from the start tick, so the drawing keeps step with the recording rather
// than drifting by each timer's lateness. A screen that the recorder split
// into several records (same time, same pointer) is applied whole before the
// board is drawn, because all of its records fall due together.

#include "player/pixel_rect.h"
#include "recording/format/recording_reader.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace pixvane {

using PlaybackTime = std::chrono::microseconds;

// One display frame at `refreshRate` Hz; 60 Hz when the rate is unknown or
// makes no sense (0, negative, above 1000).
PlaybackTime frameIntervalFor(double refreshRate);

// What a draw must bring to the board.
struct FrameChange {
    PixelRect area;  // pixels written since the last draw; empty when only the pointer moved
    PointerPosition pointer;
    std::int32_t time = 0;  // the last applied record's time, in milliseconds
};

struct PlaybackStep {
    int applied = 0;                     // records applied by this step
    std::optional<FrameChange> draw;     // draw the board now
    std::optional<PlaybackTime> wakeAt;  // step again at this time; none: playback is over
};

class Playback {
  public:
    // `reader` is open and outlives this object; `frameInterval` is positive.
    Playback(RecordingReader& reader, PlaybackTime frameInterval);

    // Applies the records due at `elapsed` and says whether to draw and when
    // to step again: at the next display frame while a draw waits, otherwise
    // at the next record's time.
    PlaybackStep step(PlaybackTime elapsed);

    bool finished() const { return m_finished; }
    int recordsApplied() const { return m_applied; }
    int draws() const { return m_draws; }
    // How long after its time a record was applied: the largest and the sum.
    PlaybackTime maxLateness() const { return m_maxLateness; }
    PlaybackTime totalLateness() const { return m_totalLateness; }
    std::int32_t lastTime() const { return m_change.time; }
    // When playback found nothing left to apply or draw (since the start tick).
    PlaybackTime endedAt() const { return m_endedAt; }

  private:
    void noteSpans();

    RecordingReader& m_reader;
    PlaybackTime m_frameInterval;
    FrameChange m_change;
    bool m_drawPending = false;
    std::int64_t m_lastDrawFrame = -1;  // grid index of the last draw
    bool m_finished = false;
    int m_applied = 0;
    int m_draws = 0;
    PlaybackTime m_maxLateness{0};
    PlaybackTime m_totalLateness{0};
    PlaybackTime m_endedAt{0};
};

}  // namespace pixvane
