#pragma once

#include <QString>

class QWidget;

#include "common/program_places.h"

namespace pixvane {

class Dialogs;
class ProcessLauncher;

// True when `path` ends the way every recording ends (the player's runtime
// signature). Reads the last few bytes only.
bool looksLikeRecording(const QString& path);

// Opens `path` as a double-click in a file manager would: an executable file
// (a recording plays itself) is started directly with no arguments; a
// recording that lost its execute bit, on a copy from a stick or a download,
// is played by `playerPath`; anything else goes to the desktop's default
// application. Empty when it was started, else why not (for the user).
QString openRecording(const QString& path, const QString& playerPath, ProcessLauncher& launcher);

// The play command: lets the user choose a recording in the recordings
// folder and starts it. The menu's variant first makes the folder when it is
// missing; the toolbar's does not. Cancelling does nothing; a file that
// could not be opened is told.
enum class RecordingsFolder { Ensure, AsItIs };
void PlayRecording(Dialogs& dialogs, QWidget* owner, const ProgramPlaces& places, RecordingsFolder folder,
                   ProcessLauncher& launcher);

// Where the player sits: beside the program.
QString playerPath(const QString& programDir);

}  // namespace pixvane
