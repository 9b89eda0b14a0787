#include "x11/x11_backend.h"

#include "x11/global_hotkeys.h"
#include "x11/x11_clipboard.h"
#include "x11/xcb_screen_source.h"

namespace pixvane {

namespace {

class X11Backend : public DesktopBackend {
  public:
    ScreenSourceFactory screens() const override { return XcbScreenSource::factory(); }
    HotkeySource& hotkeys() override { return m_hotkeys; }
    Clipboard& clipboard() override { return m_clipboard; }
    // Everything: the active window is known, and keys can be grabbed.
    DesktopAbilities abilities() const override { return {}; }

  private:
    GlobalHotkeys m_hotkeys;
    X11Clipboard m_clipboard;
};

}  // namespace

std::unique_ptr<DesktopBackend> makeX11Backend() { return std::make_unique<X11Backend>(); }

}  // namespace pixvane
