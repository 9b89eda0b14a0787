#pragma once

#include "platform/hotkey_source.h"
#include "x11/xcb_handles.h"

#include <cstdint>
#include <map>
#include <vector>

class QSocketNotifier;

namespace pixvane {

// System-wide hotkeys on X11: the key grabbed on the root window with its
// modifiers, once as it is and once with each combination of Caps Lock and
// Num Lock, so the locks do not matter. Presses arrive as `pressed(identifier)`
// on the thread that made this object.
class GlobalHotkeys : public HotkeySource {
    Q_OBJECT
  public:
    explicit GlobalHotkeys(QObject* parent = nullptr, const char* display = nullptr);
    ~GlobalHotkeys() override;

    // Succeeds when at least one lock variant could be grabbed: another
    // program that holds only the Num Lock variant of a key does not take the
    // plain key from us.
    int registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) override;
    void releaseHotkey(int identifier) override;

  private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        std::vector<std::uint16_t> variants;  // the modifier sets actually grabbed
    };

    void readEvents();
    std::uint16_t numLockMask();

    XConnection m_x;
    QSocketNotifier* m_notifier = nullptr;
    std::map<int, Grab> m_grabs;  // by identifier
    int m_nextIdentifier = 1;
};

}  // namespace pixvane
