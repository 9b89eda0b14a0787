#pragma once

#include "platform/desktop_abilities.h"
#include "platform/screen_source.h"

namespace pixvane {

class Clipboard;
class HotkeySource;

// What differs from one kind of desktop session to another: how the screen
// is read, how keys reach us while other programs are in front, and how a
// program may set the clipboard. Made by
// the platform loader; nothing above this layer knows which one it got.
class DesktopBackend {
  public:
    virtual ~DesktopBackend() = default;
    // Each user of the screen (the captures, the recorder's thread) makes
    // its own source: a source serves one thread.
    virtual ScreenSourceFactory screens() const = 0;
    virtual HotkeySource& hotkeys() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual DesktopAbilities abilities() const = 0;
};

}  // namespace pixvane
