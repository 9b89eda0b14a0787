#pragma once

#include <QImage>

namespace pixvane {

// A picture put on the clipboard by a command that ends at once would go
// with it: on X the clipboard is the program that offers it. A small process
// of ours keeps offering it until another program takes the clipboard.

// Starts that process with `picture` and waits until it holds the clipboard.
// False when it could not be started or did not take it in time.
bool handClipboardToHolder(const QImage& picture);

// The holder's side (`pixvane --hold-clipboard`): the picture as PNG on
// standard input. Returns when another program has taken the clipboard.
int holdClipboard();

}  // namespace pixvane
