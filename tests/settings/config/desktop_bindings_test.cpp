/*
 * Checks bindingLine, which turns a hotkey choice and a command into the line that a desktop's
 * keyboard configuration takes.
 */
#include "settings/config/desktop_bindings.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// The lines as each desktop's configuration reads them, with and without
// modifiers, and a program path with a space kept as given.
TEST(DesktopBindings, EachPlaceGetsALineItsDesktopReads) {
    const HotkeyChoice f10{10, false, false, false};
    const HotkeyChoice ctrlShiftF9{9, true, true, false};
    const HotkeyChoice altF5{5, false, false, true};
    const std::string command = "/usr/bin/pixvane capture full";
    // For KeyboardSettings the line is the bare command. The two config-file places each add their
    // own prefix, list modifiers as Shift, Ctrl, then Alt, and leave the modifier part empty when
    // none is set.
    const struct {
        BindingPlace place;
        HotkeyChoice key;
        std::string line;
    } cases[] = {
        {BindingPlace::KeyboardSettings, ctrlShiftF9, command},
        {BindingPlace::SwayConfig, f10, "bindsym F10 exec " + command},
        {BindingPlace::SwayConfig, ctrlShiftF9, "bindsym Shift+Ctrl+F9 exec " + command},
        {BindingPlace::SwayConfig, altF5, "bindsym Alt+F5 exec " + command},
        {BindingPlace::HyprlandConfig, f10, "bind = , F10, exec, " + command},
        {BindingPlace::HyprlandConfig, ctrlShiftF9, "bind = SHIFT CTRL, F9, exec, " + command},
        {BindingPlace::HyprlandConfig, altF5, "bind = ALT, F5, exec, " + command},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bindingLine(c.place, c.key, command), c.line);
    }
    // The command is copied unchanged, quotes and spaces included, so quoting a path is up to the
    // caller.
    EXPECT_EQ(bindingLine(BindingPlace::SwayConfig, f10, "\"/opt/my tools/pixvane\" stop"),
              "bindsym F10 exec \"/opt/my tools/pixvane\" stop");
}

}  // namespace
}  // namespace pixvane
