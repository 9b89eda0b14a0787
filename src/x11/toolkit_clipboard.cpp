/*
 * Asks the X server which window owns CLIPBOARD and checks whether Qt's own xcb connection created
 * it, comparing the owner's id with that connection's resource-id base.
 */
#include "x11/toolkit_clipboard.h"

#include "x11/xcb_handles.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstring>

namespace pixvane {

std::optional<bool> toolkitOwnsClipboard() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) {
        return std::nullopt;
    }
    static constexpr char kClipboard[] = "CLIPBOARD";
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(kClipboard)), kClipboard), nullptr));
    // A failed atom lookup or owner query counts as not owning; nullopt is kept for a toolkit not
    // on X11.
    if (!atom) {
        return false;
    }
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return false;
    }
    // A window belongs to the connection whose resource ids it was made from.
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Clearing the mask bits of an id leaves the base of the client that made it: owner 0x1e00005
    // with mask 0x1fffff gives 0x1e00000, which must equal this connection's base.
    return (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

}  // namespace pixvane
