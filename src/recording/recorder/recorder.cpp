#include "recording/recorder/recorder.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace pixvane {

namespace {

// The recorders alive in this process. A program can end through exit()
// with ours still running (Qt ends the process that way when its X server
// goes, at a logout); the files are finished before it does.
std::mutex g_liveMutex;
std::vector<Recorder*> g_live;

// Qt's Wayland plugin ends the process with _exit(), which runs no exit
// handler, as soon as its connection to the compositor breaks; it says so
// through Qt's messages first. The files are finished there, on whichever
// thread noticed. Joining is left to the recorder's owner (another thread
// may be joining it now): this waits until the file is complete, at most a
// time that a stuck recorder cannot turn into a program that never ends.
QtMessageHandler g_nextMessageHandler = nullptr;
constexpr auto kLongestFinish = std::chrono::seconds(20);

void finishBeforeTheDisplayGoes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The Wayland connection"))) {
        const std::lock_guard lock(g_liveMutex);
        for (Recorder* recorder : g_live) {
            recorder->requestStop();
        }
        const auto deadline = std::chrono::steady_clock::now() + kLongestFinish;
        for (Recorder* recorder : g_live) {
            while (recorder->isBusy() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    if (g_nextMessageHandler != nullptr) {
        g_nextMessageHandler(type, context, message);
    }
}

void registerLive(Recorder* recorder) {
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        std::atexit(finishLiveRecordings);
        g_nextMessageHandler = qInstallMessageHandler(finishBeforeTheDisplayGoes);
    });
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

bool Recorder::PrepareRecording(const QString& path, RecorderOptions options, RecorderCallbacks callbacks,
                                QString* refusal) {
    if (m_busy.load()) {
        return false;
    }
    // A thread that is no longer busy may still be returning from its
    // `finished` callback; it touches nothing of ours after that.
    wait();
    // Made here, so that a name that cannot be recorded into is refused
    // before the recording is said to have started.
    auto target = std::make_shared<RecordingTarget>();
    if (const QString why = target->create(path); !why.isEmpty()) {
        RecordingOutcome refused;
        refused.end = RecordingEnd::CannotCreateFile;
        refused.detail = why;
        {
            const std::lock_guard lock(m_outcomeMutex);
            m_lastOutcome = refused;
        }
        if (refusal != nullptr) {
            *refusal = why;
        }
        return false;
    }
    m_stopRequested.reset();
    m_isRecording.store(true);
    m_busy.store(true);
    RecordingJob job{path,          target,          options,       m_screens,
                     m_playerImage, m_playerRuntime, m_clock.get(), callbacks.started};
    try {
        m_thread = std::thread(
            [this, job = std::move(job), callbacks = std::move(callbacks)] { run(job, callbacks); });
    } catch (const std::system_error&) {
        target->discard();
        m_isRecording.store(false);
        m_busy.store(false);
        if (refusal != nullptr) {
            *refusal = QStringLiteral("录象没有开始：无法启动录象线程。");
        }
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
