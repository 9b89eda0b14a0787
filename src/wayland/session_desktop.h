#pragma once

#include <QProcessEnvironment>

namespace pixvane {

// Which Wayland desktop the session runs, as far as a program can tell: the
// desktops differ in what they let a program know and do.
enum class SessionDesktop { Sway, Hyprland, Gnome, Kde, Other };

// From XDG_CURRENT_DESKTOP (a colon-separated list, "ubuntu:GNOME" say).
SessionDesktop sessionDesktop(
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

}  // namespace pixvane
