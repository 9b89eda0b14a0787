#include "recording/recorder/recorder.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace pixvane {

namespace {

// The recorders alive in this process. A program can end through exit()
// with ours still running (Qt ends the process that way when its X server
// goes, at a logout); the files are finished before it does.
std::mutex g_liveMutex;
std::vector<Recorder*> g_live;

void registerLive(Recorder* recorder) {
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(finishLiveRecordings); });
    const std::lock_guard lock(g_liveMutex);
    g_live.push_back(recorder);
}

void unregisterLive(Recorder* recorder) {
    const std::lock_guard lock(g_liveMutex);
    g_live.erase(std::remove(g_live.begin(), g_live.end(), recorder), g_live.end());
}

}  // namespace

void finishLiveRecordings() {
    const std::lock_guard lock(g_liveMutex);
    for (Recorder* recorder : g_live) {
        recorder->requestStop();
        recorder->wait();
    }
}

Recorder::Recorder(ScreenSourceFactory screens, std::span<const std::uint8_t> playerImage,
                   std::span<const std::uint8_t> playerRuntime, std::shared_ptr<RecorderClock> clock)
    : m_screens(std::move(screens)),
      m_playerImage(playerImage),
      m_playerRuntime(playerRuntime),
      m_clock(clock ? std::move(clock) : std::make_shared<SteadyRecorderClock>()) {
    registerLive(this);
}

Recorder::~Recorder() {
    unregisterLive(this);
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
    RecordingJob job{path,          options,          m_screens, m_playerImage, m_playerRuntime,
                     m_clock.get(), callbacks.started};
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
