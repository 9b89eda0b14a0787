#pragma once

#include <QImage>

#include <functional>
#include <optional>

namespace pixvane {

// A picture put on the clipboard by a command that ends at once would go
// with it: on X the clipboard is the program that offers it. A small process
// of ours keeps offering it until another program takes the clipboard.

// Starts that process with `picture` and waits until it holds the clipboard.
// False when it could not be started or did not take it in time. On a
// Wayland desktop the process is wl-copy: a desktop there lets only the
// program with the keyboard set the clipboard, or one using the way
// wl-copy knows.
bool handClipboardToHolder(const QImage& picture);

// Puts `picture` on the clipboard from a program that may not have the
// keyboard (a capture by hotkey or from the command line): through wl-copy
// on a Wayland desktop, where the window's own clipboard would be ignored;
// Qt's clipboard elsewhere, or when wl-copy is missing.
void putPictureOnClipboard(const QImage& picture);

// The holder's side (`pixvane --hold-clipboard`): the picture as PNG on
// standard input. Returns when another program, or a newer holder, has
// taken the clipboard: at most one holder is left per display.
// `ownedForReal` asks the display server whether the clipboard is still
// this process's (none where it cannot be asked).
int holdClipboard(const std::function<std::optional<bool>()>& ownedForReal);

}  // namespace pixvane
