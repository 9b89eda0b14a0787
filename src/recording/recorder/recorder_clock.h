#pragma once

#include "recording/recorder/stop_flag.h"

#include <chrono>

namespace pixvane {

// The time of the capture loop: when each pass starts, the records' time
// stamps, and the wait that paces the passes. Tests drive their own.
class RecorderClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~RecorderClock() = default;
    virtual TimePoint now() = 0;
    // Returns at `deadline`, or earlier once `stop` is requested.
    virtual void sleepUntil(TimePoint deadline, StopFlag& stop) = 0;
};

// The system's monotonic clock: a change of the wall clock does not shift the
// records' times.
class SteadyRecorderClock final : public RecorderClock {
  public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(TimePoint deadline, StopFlag& stop) override { stop.waitUntil(deadline); }
};

}  // namespace pixvane
