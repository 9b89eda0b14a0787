#pragma once

#include "wayland/session_desktop.h"

#include <QByteArray>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <cstdint>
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

// One message to sway's socket (SWAYSOCK) and its answer; none when sway
// cannot be reached.
enum class SwayMessage : std::uint32_t { RunCommand = 0, GetTree = 4 };
std::optional<QByteArray> askSway(
    SwayMessage type, const QByteArray& payload,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// Runs a command as `swaymsg` does; whether every part of it succeeded.
bool runSwayCommand(const QString& command,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The answers read: sway's GET_TREE reply, Hyprland's `j/activewindow`.
std::optional<QRect> focusedWindowInSwayTree(const QByteArray& json);
std::optional<QRect> activeWindowOfHyprland(const QByteArray& json);

// Where sway shows one of a program's windows.
struct SwayWindow {
    qint64 id = 0;  // sway's container id, for [con_id=…] commands
    bool floating = false;
    // On a workspace that some output shows (not another workspace, not
    // the scratchpad).
    bool shown = false;
    // Floating: where its outer top-left corner (title bar included) is.
    QPoint position;
};
// The window of process `pid` with the title `title` in sway's GET_TREE reply.
std::optional<SwayWindow> findSwayWindow(const QByteArray& tree, qint64 pid, const QString& title);

}  // namespace pixvane
