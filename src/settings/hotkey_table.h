#pragma once

#include <X11/keysym.h>

#include <array>
#include <cstdint>

namespace pixvane {

// The four global hotkeys: bare function keys, fixed for the whole run.
enum class HotkeyAction { FullScreen, Window, Region, StopRecording };

struct HotkeyEntry {
    HotkeyAction action;
    std::uint32_t keysym;
};

// In the order they are registered and released.
inline constexpr std::array<HotkeyEntry, 4> kHotkeys = {{
    {HotkeyAction::FullScreen, XK_F10},
    {HotkeyAction::Window, XK_F11},
    {HotkeyAction::Region, XK_F12},
    {HotkeyAction::StopRecording, XK_F5},
}};

}  // namespace pixvane
