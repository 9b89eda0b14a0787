#include "recording/recorder/recorder.h"

#include <system_error>

namespace pixvane {

Recorder::Recorder(ScreenSourceFactory screens, std::span<const std::uint8_t> playerImage,
                   std::span<const std::uint8_t> playerRuntime, std::shared_ptr<RecorderClock> clock)
    : m_screens(std::move(screens)),
      m_playerImage(playerImage),
      m_playerRuntime(playerRuntime),
      m_clock(clock ? std::move(clock) : std::make_shared<SteadyRecorderClock>()) {}

Recorder::~Recorder() {
    requestStop();
    wait();
}

bool Recorder::PrepareRecording(const QString& path, RecorderOptions options, RecorderCallbacks callbacks) {
    if (m_busy.load()) {
        return false;
    }
    // A thread that is no longer busy may still be returning from its
    // `finished` callback; it touches nothing of ours after that.
    wait();
    m_stopRequested.reset();
    m_isRecording.store(true);
    m_busy.store(true);
    RecordingJob job{path, options, m_screens, m_playerImage, m_playerRuntime, m_clock.get()};
    try {
        m_thread = std::thread(
            [this, job = std::move(job), callbacks = std::move(callbacks)] { run(job, callbacks); });
    } catch (const std::system_error&) {
        m_isRecording.store(false);
        m_busy.store(false);
        return false;
    }
    return true;
}

void Recorder::run(const RecordingJob& job, const RecorderCallbacks& callbacks) {
    RecordingOutcome outcome = RecordScreen(job, m_stopRequested, [this, &callbacks] {
        m_isRecording.store(false);
        if (callbacks.finishing) {
            callbacks.finishing();
        }
    });
    m_isRecording.store(false);
    {
        const std::lock_guard lock(m_outcomeMutex);
        m_lastOutcome = outcome;
    }
    m_busy.store(false);
    if (callbacks.finished) {
        callbacks.finished(outcome);
    }
}

bool Recorder::requestStop() {
    const bool wasRecording = m_isRecording.exchange(false);
    m_stopRequested.request();
    return wasRecording;
}

void Recorder::wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::optional<RecordingOutcome> Recorder::lastOutcome() const {
    const std::lock_guard lock(m_outcomeMutex);
    return m_lastOutcome;
}

}  // namespace pixvane
