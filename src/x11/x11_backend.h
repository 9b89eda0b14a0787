#pragma once

#include "platform/desktop_backend.h"

#include <memory>

namespace pixvane {

// The X11 desktop: screens read through xcb, keys grabbed on the root window.
std::unique_ptr<DesktopBackend> makeX11Backend();

}  // namespace pixvane
