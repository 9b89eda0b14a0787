#include "recording/recorder/stop_flag.h"

namespace pixvane {

void StopFlag::request() {
    {
        // Under the lock, so that a waiter between its check and its wait
        // cannot miss the notification.
        const std::lock_guard lock(m_mutex);
        m_requested.store(true, std::memory_order_release);
    }
    m_requestedChanged.notify_all();
}

void StopFlag::reset() {
    const std::lock_guard lock(m_mutex);
    m_requested.store(false, std::memory_order_release);
}

bool StopFlag::waitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    return m_requestedChanged.wait_until(lock, deadline, [this] { return isRequested(); });
}

}  // namespace pixvane
