#pragma once

// Qt ends the process on its own when it cannot reach the desktop: an abort
// when no display answers at start (exit 134), and exit(1) or _exit(1) when
// the X server or the Wayland compositor goes away later, each with an
// English line. A command's caller would read "cancelled" or a crash into
// that. Watched here instead: the process says why in the user's words,
// lets the recordings finish their files, and ends with the failure code.

#include <functional>

namespace pixvane {

// Installs the watch; before the QApplication is made. `beforeExit` runs on
// whatever thread Qt found the loss on, before the process ends. With
// `quietPlatform`, the toolkit's English notes about the display (its
// "qt.qpa" lines) are never shown: for a command, whose caller reads
// standard error for the reason it failed.
void watchDesktopConnection(std::function<void()> beforeExit, bool quietPlatform);

// The application has reached the desktop: Qt's own messages about its
// platform are shown as usual from now on.
void desktopConnected();

}  // namespace pixvane
