#include "wayland/wayland_backend.h"

#include "platform/hotkey_source.h"
#include "wayland/wayland_screen_source.h"

namespace pixvane {

namespace {

// A desktop that lets no program take keys: the user binds our commands in
// the desktop's own keyboard settings.
class NoSystemKeys : public HotkeySource {
  public:
    int registerHotkey(Qt::Key /*key*/, Qt::KeyboardModifiers /*modifiers*/) override { return 0; }
    void releaseHotkey(int /*identifier*/) override {}
    bool takesSystemKeys() const override { return false; }
};

class WaylandBackend : public DesktopBackend {
  public:
    WaylandBackend() : m_hotkeys(std::make_unique<NoSystemKeys>()) {}
    ScreenSourceFactory screens() const override { return WaylandScreenSource::factory(); }
    HotkeySource& hotkeys() override { return *m_hotkeys; }

  private:
    std::unique_ptr<HotkeySource> m_hotkeys;
};

}  // namespace

std::unique_ptr<DesktopBackend> makeWaylandBackend() { return std::make_unique<WaylandBackend>(); }

}  // namespace pixvane
