#pragma once

#include "wayland/session_desktop.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QRect>

#include <optional>

namespace pixvane {

// What sway and Hyprland tell a program through their own IPC sockets: the
// window the user has focused, which the Wayland protocols keep from every
// program. The other desktops have no such socket.

// The focused window's outer rectangle (borders and title bar included) in
// the layout's logical pixels, asked of the desktop now; none when nothing
// is focused, or the desktop has no IPC, or it cannot be reached.
std::optional<QRect> focusedWindowOfDesktop(
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Whether the running desktop answers that question at all.
bool desktopNamesFocusedWindow(
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The answers read: sway's GET_TREE reply, Hyprland's `j/activewindow`.
std::optional<QRect> focusedWindowInSwayTree(const QByteArray& json);
std::optional<QRect> activeWindowOfHyprland(const QByteArray& json);

}  // namespace pixvane
