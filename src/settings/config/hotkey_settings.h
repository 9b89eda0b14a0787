#pragma once

// The hotkeys the user chose on the options dialog's hotkey page, kept in
// config.ini, section "Hotkey": one key per operation ("FullScreen",
// "Window", "Region", "StopRecording") whose value names the key, such as
// "F10" or "Ctrl+Shift+F9", and "ShowCaptureWindow" (1 or 0). Nothing is
// stored until the user changes something on that page, so without the
// section every hotkey is its default and the window stays down after an
// automatic capture. "DesktopKeysTold" (1) records that the user was told
// once that the desktop lets no program take keys.

#include "common/program_places.h"
#include "settings/config/hotkey_table.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pixvane {

// "Shift+Ctrl+Alt+F12" order; the bare key alone when there is no modifier.
std::string hotkeyText(const HotkeyChoice& choice);
// Reads what hotkeyText writes, modifiers in any order and letter case;
// nothing for anything else (a key outside F1..F12, an unknown word).
std::optional<HotkeyChoice> parseHotkey(std::string_view text);

std::string_view hotkeySettingName(HotkeyAction action);

// The hotkey of every operation in kHotkeys order: the stored one, or the
// default when none is stored or it cannot be read.
std::array<HotkeyChoice, kHotkeys.size()> readHotkeys(const ProgramPlaces& places);
// Whether a capture by hotkey brings the window back; empty when not stored.
std::optional<bool> readShowCaptureWindow(const ProgramPlaces& places);
// Whether an automatic capture brings the window back. Off unless the user
// chose it: the capture then stays out of the way, and the options dialog
// shows the same value.
bool showsCaptureWindow(const ProgramPlaces& places);

// What the hotkey page stores: only the operations given, and the flag when
// given, in one replacement of the file. False when it could not be written.
struct HotkeyPageChanges {
    std::array<std::optional<HotkeyChoice>, kHotkeys.size()> keys{};
    std::optional<bool> showCaptureWindow;
    bool empty() const;
};
bool writeHotkeyPage(const ProgramPlaces& places, const HotkeyPageChanges& changes);

// Whether the user has been told that this desktop lets no program take
// keys, and recording that it was. False when it could not be written.
bool toldAboutDesktopKeys(const ProgramPlaces& places);
bool rememberToldAboutDesktopKeys(const ProgramPlaces& places);

}  // namespace pixvane
