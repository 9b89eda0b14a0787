#pragma once

// One screen recording, from creating the file to closing it, on the thread
// that calls RecordScreen (the recorder's capture thread).
//
// The file is written as the recording goes: the player and the marker at
// once, a chunk whenever the record buffer fills, the rest when the loop has
// ended. Each pass reads the pointer, then what the desktop says was drawn
// on (the whole screen on the first pass and once a second after), and
// hands both to the recording writer, which keeps only what changed.

#include "platform/screen_source.h"
#include "recording/format/recording_format.h"
#include "recording/format/recording_writer.h"
#include "recording/recorder/recorder_clock.h"
#include "recording/recorder/recording_target.h"
#include "recording/recorder/stop_flag.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace pixvane {

struct RecorderOptions {
    // Capture passes per second at most, each measured from its start. 0 (or
    // less) captures again as soon as a pass ends.
    int passesPerSecond = 30;
    // The record buffer before it is grown for the screen (see
    // recordBufferCapacity); smaller buffers make more, smaller chunks.
    std::size_t recordBufferSize = recording::kRecordBufferSize;
    // Where full buffers are compressed and written: beside the capture loop,
    // so that a pass is not held up by one, or in the loop itself.
    ChunkCompression compression = ChunkCompression::InBackground;
};

enum class RecordingEnd {
    Stopped,            // the stop was requested; the file is complete
    CannotCreateFile,   // the file could not be made; nothing was recorded
    WriteFailed,        // a write failed: the file plays up to its last complete chunk, or is gone
    ScreenSizeChanged,  // ended at the change; the file holds the frames of the size at the start
    CannotReadScreen,  // no screen to read at the start (no file), or a grab failed (the file plays up to it)
    ScreenNotRecordable,  // the screen is larger than a recording can hold; no file
    DesktopEnded,         // the desktop stopped giving the screen; the file is complete up to then
};

struct RecordingOutcome {
    RecordingEnd end = RecordingEnd::Stopped;
    QString path;               // the recording left on disk; empty when there is none
    std::int32_t duration = 0;  // the file's duration in milliseconds
    std::size_t chunks = 0;     // chunks in the file
    std::int64_t passes = 0;    // capture passes that grabbed the screen
    // What failed and the system's reason; empty for a plain stop. A stopped
    // recording that could not take the name it was given says why here,
    // and `path` is where it was left.
    QString detail;
};

struct RecordingJob {
    QString path;
    // The file, made already (see RecordingTarget); made here when none is
    // given.
    std::shared_ptr<RecordingTarget> target;
    RecorderOptions options;
    ScreenSourceFactory screens;
    std::span<const std::uint8_t> playerImage;
    std::span<const std::uint8_t> playerRuntime;  // must end with its length and signature
    RecorderClock* clock = nullptr;               // required
    // The file is made and the recording runs; called on the recording's
    // thread, at most once.
    std::function<void()> started;
};

// Records until `stopRequested` is set or the recording cannot go on, then
// calls `finishing` (the loop has ended, the file is being finished), ends the
// file and returns how it went. The screen source is made here, so that it
// belongs to this thread. `finishing` is not called when no file was made.
RecordingOutcome RecordScreen(const RecordingJob& job, StopFlag& stopRequested,
                              const std::function<void()>& finishing);

}  // namespace pixvane
