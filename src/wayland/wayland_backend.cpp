#include "wayland/wayland_backend.h"

#include "wayland/compositor_ipc.h"
#include "wayland/portal_shortcuts.h"
#include "wayland/wayland_clipboard.h"
#include "wayland/wayland_screen_source.h"

namespace pixvane {

namespace {

class WaylandBackend : public DesktopBackend {
  public:
    // Asked once, at the start: the portal may still be starting then (its
    // backends too, on a busy machine), so it gets seconds to answer before
    // the desktop counts as keyless.
    WaylandBackend() : m_hotkeys(QDBusConnection::sessionBus(), kPortalStartMilliseconds) {}
    ScreenSourceFactory screens() const override { return WaylandScreenSource::factory(); }
    HotkeySource& hotkeys() override { return m_hotkeys; }
    Clipboard& clipboard() override { return m_clipboard; }
    DesktopAbilities abilities() const override {
        DesktopAbilities abilities;
        const SessionDesktop desktop = sessionDesktop();
        if (desktop == SessionDesktop::Sway) {
            abilities.bindings = BindingPlace::SwayConfig;
        } else if (desktop == SessionDesktop::Hyprland) {
            abilities.bindings = BindingPlace::HyprlandConfig;
        }
        // KWin, sway and Hyprland name the active window; GNOME's portal
        // lets the user pick one; other desktops tell a program neither.
        abilities.window = desktop == SessionDesktop::Kde || desktopNamesFocusedWindow()
                               ? DesktopAbilities::WindowCapture::Active
                           : desktop == SessionDesktop::Gnome ? DesktopAbilities::WindowCapture::PickedByUser
                                                              : DesktopAbilities::WindowCapture::None;
        return abilities;
    }

  private:
    static constexpr int kPortalStartMilliseconds = 10000;
    PortalShortcuts m_hotkeys;
    WaylandClipboard m_clipboard;
};

}  // namespace

std::unique_ptr<DesktopBackend> makeWaylandBackend() { return std::make_unique<WaylandBackend>(); }

}  // namespace pixvane
