#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pixvane {

// Owns an xcb reply or error (malloc'ed by xcb).
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// One connection of our own to the X server: the grabber, the hotkeys and the
// recorder each keep theirs, so none depends on Qt's connection or its thread.
class XConnection {
  public:
    // Connects to $DISPLAY (or `display`). Check `isValid()`.
    explicit XConnection(const char* display = nullptr);

    bool isValid() const { return m_connection != nullptr; }
    xcb_connection_t* get() const { return m_connection.get(); }
    const xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen != nullptr ? m_screen->root : xcb_window_t{XCB_WINDOW_NONE}; }

  private:
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_connection;
    const xcb_screen_t* m_screen = nullptr;
};

}  // namespace pixvane
