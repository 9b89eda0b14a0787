#pragma once

#include "platform/desktop_backend.h"

#include <memory>

namespace pixvane {

// The Wayland desktop: the screen through the compositor or the desktop
// portal, hotkeys through the portal where the desktop offers them.
std::unique_ptr<DesktopBackend> makeWaylandBackend();

}  // namespace pixvane
