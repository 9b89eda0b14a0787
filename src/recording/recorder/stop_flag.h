#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pixvane {

// The request to stop a recording. The capture loop reads it at the start of
// every pass without a lock; the wait between passes ends as soon as it is
// set, so a slow pacing rate does not delay the stop.
class StopFlag {
  public:
    void request();
    void reset();
    bool isRequested() const { return m_requested.load(std::memory_order_acquire); }
    // Returns at `deadline` or once request() has been called, whichever
    // comes first; true when the stop was requested.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);

  private:
    std::atomic<bool> m_requested{false};
    std::mutex m_mutex;
    std::condition_variable m_requestedChanged;
};

}  // namespace pixvane
