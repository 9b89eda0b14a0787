/*
 * Clears an iconic initial state from a window's WM_HINTS so the window manager shows it normally,
 * leaving every other hint as it was.
 */
#include "x11/window_hints.h"

#include "x11/xcb_handles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace pixvane {

namespace {
// WM_HINTS as ICCCM lays it out: nine 32-bit fields, flags first.
constexpr std::size_t kHintFields = 9;
// ICCCM: bit 1 of the flags is StateHint, field 2 is initial_state, whose values 1 and 3 are
// NormalState and IconicState.
constexpr std::uint32_t kStateHint = 1u << 1;
constexpr std::size_t kInitialState = 2;
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;
}  // namespace

// True when nothing needed changing or the change was accepted; false only when the property could
// not be read or written. At most nine 32-bit fields are read.
bool startWindowNormal(const XConnection& x, xcb_window_t window) {
    xcb_connection_t* c = x.get();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintFields), nullptr));
    if (!reply) {
        return false;
    }
    std::array<std::uint32_t, kHintFields> hints{};
    const int length = xcb_get_property_value_length(reply.get());
    if (reply->type != XCB_ATOM_WM_HINTS || reply->format != 32 ||
        length < static_cast<int>((kInitialState + 1) * sizeof(std::uint32_t))) {
        return true;  // no hints, or too few to say "iconic"
    }
    // Writing back bytes / 4 fields keeps the property's own length: a 3-field property stays 3
    // fields and the zero tail of `hints` is never sent.
    const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(length), sizeof hints);
    std::memcpy(hints.data(), xcb_get_property_value(reply.get()), bytes);
    if ((hints[0] & kStateHint) == 0 || hints[kInitialState] != kIconicState) {
        return true;
    }
    hints[kInitialState] = kNormalState;
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                                       32, static_cast<std::uint32_t>(bytes / sizeof(std::uint32_t)),
                                       hints.data())));
    return !error;
}

}  // namespace pixvane
