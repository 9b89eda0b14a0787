/*
 * Opens an xcb connection of its own and picks the screen that xcb_connect names; on any failure
 * no connection is kept, so isValid() tells all.
 */
#include "x11/xcb_handles.h"

namespace pixvane {

XConnection::XConnection(const char* display) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return;
    }
    m_connection.reset(connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks to the screen number parsed from the display name, so ":0.1" stops at the second root;
    // a number past the last root leaves it.rem at 0.
    for (int i = 0; it.rem > 0 && i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    m_screen = it.rem > 0 ? it.data : nullptr;
    if (m_screen == nullptr) {
        m_connection.reset();
    }
}

}  // namespace pixvane
