#pragma once

#include <QString>

#include <sys/types.h>

class QWidget;

#include "common/program_places.h"

namespace pixvane {

class Dialogs;
class ProcessLauncher;

// What a file named to be played turned out to be.
struct RecordingCheck {
    enum class Kind {
        Recording,       // a regular file that ends the way every recording ends
        Missing,         // nothing by that name (or a link to nothing)
        Folder,          //
        NotRegularFile,  // a FIFO, a device, a socket: `mode` tells which
        NotARecording,   // a regular file with no recording at its end
        Unreadable,      // the system refused to look: `error` says why
    };
    Kind kind = Kind::NotARecording;
    int error = 0;    // errno, for Unreadable
    mode_t mode = 0;  // the file's type bits, for NotRegularFile
};

// Looks at `path` without running or waiting on it: a FIFO with no writer or
// a device is judged from its type, never opened; of a regular file only the
// last few bytes are read (the player's runtime signature).
RecordingCheck checkRecording(const QString& path);

// True when checkRecording finds a recording there.
bool looksLikeRecording(const QString& path);

// Why `path` cannot be played, naming it, for the user; empty for a
// recording.
QString recordingRefusal(const QString& path, const RecordingCheck& check);

// Plays `path` as data: `playerPath FILE`, with the file's absolute path as
// its only argument and no shell. A file is never started itself, even when
// it is executable (a recording plays itself when the user starts it, but
// anything else named like one would run too), and whatever is no
// recording is refused instead of being handed to the desktop's opener.
// Empty when the player was started, else why not (naming the file, for
// the user).
QString openRecording(const QString& path, const QString& playerPath, ProcessLauncher& launcher);

// The play command: lets the user choose a recording in the recordings
// folder and plays it. The menu's variant first makes the folder when it is
// missing; the toolbar's does not. Cancelling does nothing; a file that
// could not be opened is told.
enum class RecordingsFolder { Ensure, AsItIs };
void PlayRecording(Dialogs& dialogs, QWidget* owner, const ProgramPlaces& places, RecordingsFolder folder,
                   ProcessLauncher& launcher);

// Where the player sits: beside the program.
QString playerPath(const QString& programDir);

}  // namespace pixvane
