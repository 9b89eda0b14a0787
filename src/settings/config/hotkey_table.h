#pragma once

#include <array>

namespace pixvane {

// The four global hotkeys, in the order they are registered and released.
enum class HotkeyAction { FullScreen, Window, Region, StopRecording };

// A function key (1 for F1 ... 12 for F12) with its modifiers.
struct HotkeyChoice {
    int functionKey = 0;
    bool shift = false;
    bool control = false;
    bool alt = false;
    friend bool operator==(const HotkeyChoice&, const HotkeyChoice&) = default;
};

struct HotkeyEntry {
    HotkeyAction action;
    HotkeyChoice defaultKey;
};

// Bare F10, F11, F12 and F5.
inline constexpr std::array<HotkeyEntry, 4> kHotkeys = {{
    {HotkeyAction::FullScreen, {10}},
    {HotkeyAction::Window, {11}},
    {HotkeyAction::Region, {12}},
    {HotkeyAction::StopRecording, {5}},
}};

}  // namespace pixvane
