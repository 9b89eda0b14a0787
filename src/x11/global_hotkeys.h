#pragma once

#include "x11/xcb_handles.h"

#include <QObject>

#include <cstdint>
#include <map>

class QSocketNotifier;

namespace pixvane {

// System-wide hotkeys: a bare key grabbed on the root window, so it reaches us
// while other programs are in front (and no longer reaches them). Lock and
// NumLock do not matter. Presses arrive as `pressed(identifier)` on the thread
// that made this object.
class GlobalHotkeys : public QObject {
    Q_OBJECT
  public:
    explicit GlobalHotkeys(QObject* parent = nullptr);
    ~GlobalHotkeys() override;

    // Grabs the key of `keysym` without modifiers. Returns a new identifier
    // (1, 2, ...), or 0 when the key is unknown or another client holds it.
    int registerHotkey(std::uint32_t keysym);
    // Releases a registered hotkey; unknown identifiers are ignored.
    void releaseHotkey(int identifier);

  signals:
    void pressed(int identifier);

  private:
    void readEvents();
    std::uint16_t numLockMask();
    bool grab(std::uint8_t keycode, bool grabIt);

    XConnection m_x;
    QSocketNotifier* m_notifier = nullptr;
    std::map<int, std::uint8_t> m_keycodes;  // identifier -> keycode
    int m_nextIdentifier = 1;
};

}  // namespace pixvane
