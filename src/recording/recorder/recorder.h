#pragma once

// The recorder object: owns the capture thread, the stop request and the
// state of the recording (running, finishing, how the last one ended). Every
// member function is for the user-interface thread, except requestStop(),
// which any thread may call.

#include "platform/screen_source.h"
#include "recording/recorder/record_screen.h"
#include "recording/recorder/recorder_clock.h"
#include "recording/recorder/stop_flag.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace pixvane {

// Both run on the capture thread. They must return promptly and must not wait
// for the user-interface thread (which may be waiting for this thread):
// hand them over with a queued call, never a blocking one.
struct RecorderCallbacks {
    // The loop has ended and the file is being finished. Not called when no
    // file was made.
    std::function<void()> finishing;
    // The file is closed (or was never made) and isBusy() is already false.
    std::function<void(const RecordingOutcome&)> finished;
    // The file is made and the recording runs.
    std::function<void()> started;
};

// Stops every recorder of this process and waits until their files are
// complete: for a process about to end without its destructors (the
// desktop gone). Any thread but a recorder's own.
void finishLiveRecordings();

class Recorder {
  public:
    // The player blocks must outlive the recorder. Without a clock the
    // system's steady clock paces the passes.
    Recorder(ScreenSourceFactory screens, std::span<const std::uint8_t> playerImage,
             std::span<const std::uint8_t> playerRuntime, std::shared_ptr<RecorderClock> clock = nullptr);
    // Requests a stop and waits until the file is complete.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Makes the recording's file (see RecordingTarget: new and exclusive; a
    // file under `path` is replaced by a rename at the end), then records
    // into it on a thread of its own and returns at once. False, and
    // nothing started, while the previous recording is still recording or
    // finishing, when no thread can be started, or when the file cannot be
    // made or `path` names no regular file; then `refusal`, when given,
    // says why for the user (lastOutcome() too, as CannotCreateFile).
    bool PrepareRecording(const QString& path, RecorderOptions options, RecorderCallbacks callbacks,
                          QString* refusal = nullptr);

    // Asks the running recording to stop; the pass under way still ends with
    // its record, then the file is finished. True when a recording was
    // running. Safe at any time, from any thread.
    bool requestStop();

    // From PrepareRecording until the stop is requested or the recording
    // ends by itself.
    bool isRecording() const { return m_isRecording.load(); }
    // Recording or finishing the file.
    bool isBusy() const { return m_busy.load(); }
    // Blocks until the current recording's file is complete; at once when
    // none runs. It does not stop the recording: call requestStop() first.
    void wait();

    // How the last recording ended; none before the first has ended.
    std::optional<RecordingOutcome> lastOutcome() const;

  private:
    void run(const RecordingJob& job, const RecorderCallbacks& callbacks);

    ScreenSourceFactory m_screens;
    std::span<const std::uint8_t> m_playerImage;
    std::span<const std::uint8_t> m_playerRuntime;
    std::shared_ptr<RecorderClock> m_clock;

    StopFlag m_stopRequested;
    std::atomic<bool> m_isRecording{false};
    std::atomic<bool> m_busy{false};
    mutable std::mutex m_outcomeMutex;
    std::optional<RecordingOutcome> m_lastOutcome;
    std::thread m_thread;  // last member: the thread uses all the others
};

}  // namespace pixvane
