#pragma once

#include "common/program_places.h"
#include "platform/desktop_abilities.h"
#include "platform/screen_source.h"

namespace pixvane {

class Clipboard;
class Dialogs;
class HotkeySource;
class Notifier;
class ProcessLauncher;

// What the windows need from the process around them: the desktop's
// services as the platform loader chose them, fakes in the widget tests.
struct AppContext {
    ProgramPlaces places;
    Dialogs* dialogs = nullptr;
    ScreenSourceFactory screens;
    HotkeySource* hotkeys = nullptr;
    Notifier* notifier = nullptr;
    ProcessLauncher* launcher = nullptr;
    Clipboard* clipboard = nullptr;
    DesktopAbilities abilities;
};

}  // namespace pixvane
