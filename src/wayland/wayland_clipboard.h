#pragma once

#include "platform/clipboard.h"

namespace pixvane {

// A window without the keyboard (a capture by a hotkey, a command) cannot
// set the clipboard on a Wayland desktop: its picture goes through wl-copy,
// which knows the ways the desktop allows and keeps offering it after we
// end. A window with the keyboard sets it itself.
class WaylandClipboard : public ToolkitClipboard {
  public:
    void putPicture(const QImage& picture) override;
    void putText(const QString& text) override;
    bool putPictureToOutlive(const QImage& picture) override;
};

}  // namespace pixvane
