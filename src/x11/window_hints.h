#pragma once

#include <xcb/xcb.h>

namespace pixvane {

class XConnection;

// Makes the window's next map a normal one: clears an "initial state
// iconic" in its WM_HINTS, and waits until the server has it, so that a map
// sent afterwards on any connection sees it. False when the window or its
// hints could not be read or written; true when there was nothing to clear.
bool startWindowNormal(const XConnection& x, xcb_window_t window);

}  // namespace pixvane
