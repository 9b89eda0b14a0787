#pragma once

#include "settings/config/hotkey_table.h"

#include <string>

namespace pixvane {

// Where a user binds our commands to keys on a desktop that lets no program
// take keys itself.
enum class BindingPlace {
    KeyboardSettings,  // the desktop's keyboard settings (GNOME): the command alone
    SwayConfig,        // a `bindsym` line in sway's configuration
    HyprlandConfig,    // a `bind` line in Hyprland's configuration
};

// The line that binds `key` to `command` at `place`; for the keyboard
// settings, the command itself (the key is chosen there).
std::string bindingLine(BindingPlace place, const HotkeyChoice& key, const std::string& command);

}  // namespace pixvane
