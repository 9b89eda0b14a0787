#pragma once

#include <atomic>

namespace pixvane {

// State that outlives one window event. The names are the program's own
// throughout, so a reader can follow a variable from one subsystem to another.
struct ProgramState {
    // A screen recording is in progress.
    bool g_isRecording = false;
    // Set once by the user-interface thread; read by the recording thread at
    // the start of every capture pass.
    std::atomic<bool> g_stopRequested{false};

    // Identifiers of the four global hotkeys, as their registration returned them.
    int g_hotkeyFullScreen = 0;
    int g_hotkeyWindow = 0;
    int g_hotkeyRegion = 0;
    int g_hotkeyStopRecording = 0;

    // Rubber-band selection on the region overlay.
    bool g_selecting = false;
    int g_selLeft = 0;
    int g_selRight = 0;
    int g_selTop = 0;
    int g_selBottom = 0;
};

}  // namespace pixvane
