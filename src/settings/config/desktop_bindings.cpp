#include "settings/config/desktop_bindings.h"

#include "settings/config/hotkey_settings.h"

namespace pixvane {

namespace {

// Hyprland names its modifiers in capitals, separated by spaces.
std::string hyprlandModifiers(const HotkeyChoice& key) {
    std::string modifiers;
    for (const auto& [held, name] :
         {std::pair{key.shift, "SHIFT"}, {key.control, "CTRL"}, {key.alt, "ALT"}}) {
        if (held) {
            modifiers += modifiers.empty() ? name : std::string(" ") + name;
        }
    }
    return modifiers;
}

}  // namespace

std::string bindingLine(BindingPlace place, const HotkeyChoice& key, const std::string& command) {
    switch (place) {
        case BindingPlace::KeyboardSettings:
            break;
        case BindingPlace::SwayConfig:
            // sway reads "Shift", "Ctrl" and "Alt" as our key texts write them.
            return "bindsym " + hotkeyText(key) + " exec " + command;
        case BindingPlace::HyprlandConfig:
            return "bind = " + hyprlandModifiers(key) + ", F" + std::to_string(key.functionKey) + ", exec, " +
                   command;
    }
    return command;
}

}  // namespace pixvane
