#pragma once

#include "settings/config/desktop_bindings.h"

namespace pixvane {

// What a desktop lets a program do, as its backend knows it once started:
// the windows and the hotkey page read it rather than learn it by trying.
// The full screen and a region can be had everywhere; recording kinds join
// when a desktop offers some and not others.
struct DesktopAbilities {
    // Where the user binds our commands to keys, where the desktop lets no
    // program take global keys (HotkeySource::takesSystemKeys, which a
    // desktop may say only a moment after the start).
    BindingPlace bindings = BindingPlace::KeyboardSettings;
    // How a window capture finds its window.
    enum class WindowCapture {
        Active,        // the one the user has active
        PickedByUser,  // the desktop asks the user to pick one
        None,          // the desktop never says which window is active
    };
    WindowCapture window = WindowCapture::Active;
};

}  // namespace pixvane
