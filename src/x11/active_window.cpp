/*
 * Asks the X server, over XCB, which top-level window is active and where its outer frame lies on
 * screen. The active window comes from the root's _NET_ACTIVE_WINDOW property, with the input
 * focus as the fallback. outerRectangle then climbs the window tree to the root's child and turns
 * that window's geometry into root coordinates, border included.
 */
#include "x11/active_window.h"

#include "x11/xcb_handles.h"

#include <cstring>

namespace pixvane {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    // only_if_exists is 1, so a name the server has never seen gives XCB_ATOM_NONE instead of
    // creating the atom.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t activeWindowOf(const XConnection& x) {
    xcb_connection_t* c = x.get();
    const xcb_atom_t active = internAtom(c, "_NET_ACTIVE_WINDOW");
    if (active != XCB_ATOM_NONE) {
        // Reads one 32-bit item of the property; a wrong type, a wrong format or a short value
        // falls through to the input focus.
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, x.root(), active, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
            xcb_get_property_value_length(reply.get()) >= 4) {
            xcb_window_t window = 0;
            std::memcpy(&window, xcb_get_property_value(reply.get()), sizeof window);
            if (window != XCB_WINDOW_NONE) {
                return window;
            }
        }
    }
    // No window manager (or it names no window): the input focus.
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // PointerRoot and the root itself name no window of their own.
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == x.root()) {
        return XCB_WINDOW_NONE;
    }
    return focus->focus;
}

}  // namespace

xcb_window_t activeWindow(const XConnection& x) {
    return x.isValid() ? activeWindowOf(x) : xcb_window_t{XCB_WINDOW_NONE};
}

bool outerRectangle(const XConnection& x, xcb_window_t window, WindowRect& rect) {
    if (!x.isValid() || window == XCB_WINDOW_NONE) {
        return false;
    }
    xcb_connection_t* c = x.get();
    // Climb to the root's child: the window manager's frame, or the window itself.
    xcb_window_t outer = window;
    // At most 64 levels are climbed, which bounds the loop.
    for (int depth = 0; depth < 64; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, outer), nullptr));
        if (!tree) {
            return false;  // the window is gone (a stale property points at it)
        }
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
            break;
        }
        outer = tree->parent;
    }
    // The root passed in as the window stops the climb at once with outer still the root, and it
    // has no frame.
    if (outer == x.root()) {
        return false;
    }
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, outer), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, outer, x.root(), 0, 0), nullptr));
    if (!geometry || !origin) {
        return false;
    }
    // The origin is inside the border; the outer rectangle includes it.
    const int border = geometry->border_width;
    // Origin (100, 50), a size of 800 x 600 and border 1 give left 99, top 49, right 901 and
    // bottom 651.
    rect.left = origin->dst_x - border;
    rect.top = origin->dst_y - border;
    rect.right = origin->dst_x + geometry->width + border;
    rect.bottom = origin->dst_y + geometry->height + border;
    return true;
}

}  // namespace pixvane
