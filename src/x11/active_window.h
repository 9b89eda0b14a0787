#pragma once

#include <xcb/xcb.h>

namespace pixvane {

// The outer rectangle of a window in screen coordinates, frame and caption
// included; right and bottom exclusive. All zero when there is none.
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return width() <= 0 || height() <= 0; }
};

class XConnection;

// The window the user has active: the window manager's _NET_ACTIVE_WINDOW, or
// without a window manager the input-focus window. XCB_WINDOW_NONE when there
// is none.
xcb_window_t activeWindow(const XConnection& x);

// The outer rectangle of `window`: that of the window manager's frame around
// it (the root's child that holds it). False, with `rect` left unchanged, for
// a window that no longer exists.
bool outerRectangle(const XConnection& x, xcb_window_t window, WindowRect& rect);

}  // namespace pixvane
