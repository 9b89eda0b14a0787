#pragma once

#include "platform/clipboard.h"

namespace pixvane {

// On X the clipboard is the program that offers it: a picture put there by
// a command that ends at once would go with it. A small process of ours,
// `pixvane --hold-clipboard`, keeps offering it until another program takes
// the clipboard.
class X11Clipboard : public ToolkitClipboard {
  public:
    // Starts the holder with `picture` and waits until it holds the
    // clipboard. False when it could not be started or did not take it in
    // time.
    bool putPictureToOutlive(const QImage& picture) override;
};

// The holder's side: the picture as PNG on standard input. Returns when
// another program, or a newer holder, has taken the clipboard: at most one
// holder is left per display.
int holdClipboard();

}  // namespace pixvane
