/*
 * Grabs keys on the root window of its own X connection and turns matching key presses into
 * `pressed(identifier)` signals. registerHotkey maps a Qt key to a keysym and then a keycode, and
 * grabs it with the requested modifiers plus each Caps Lock and Num Lock combination; m_grabs
 * keeps only the variants the server granted. A socket notifier on the connection's descriptor
 * calls readEvents, which drains the queue and matches each press by keycode and exact modifier
 * state. releaseHotkey ungrabs a variant only when no other registration still uses it, and the
 * destructor releases every registration.
 */
#include "x11/global_hotkeys.h"

#include <QSocketNotifier>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <vector>

namespace pixvane {

namespace {
// Lets the table from xcb_key_symbols_alloc be freed on every return path of keycodeOf.
struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* k) const { xcb_key_symbols_free(k); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

// Shift, Lock, Control and Mod1 to Mod5; the rest of a key event's state is
// mouse buttons.
constexpr std::uint16_t kModifierBits = 0xff;

// Only F1 to F35, the four arrows and Escape get a keysym; any other key gives 0, which
// registerHotkey rejects. The F keys rely on both ranges being consecutive, so Key_F5 gives XK_F1
// + 4.
std::uint32_t keysymOf(Qt::Key key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return XK_F1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    }
    switch (key) {
        case Qt::Key_Left:
            return XK_Left;
        case Qt::Key_Right:
            return XK_Right;
        case Qt::Key_Up:
            return XK_Up;
        case Qt::Key_Down:
            return XK_Down;
        case Qt::Key_Escape:
            return XK_Escape;
        default:
            return 0;
    }
}

// Meta and any other Qt modifier are dropped, so a hotkey that asks for them is grabbed without
// them; Alt is taken as Mod1.
std::uint16_t modifierMask(Qt::KeyboardModifiers modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= XCB_MOD_MASK_1;
    }
    return mask;
}

// A fresh table is built on each call, so it follows the current keyboard mapping. Of all keycodes
// that produce the keysym only the first is used; 0 means none, or that the table could not be
// made.
std::uint8_t keycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
    KeySymbols symbols(xcb_key_symbols_alloc(c));
    if (!symbols) {
        return 0;
    }
    std::unique_ptr<xcb_keycode_t, FreeDeleter> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return codes ? codes.get()[0] : 0;
}
}  // namespace

// Without a connection no notifier is made, and registerHotkey then refuses every key.
GlobalHotkeys::GlobalHotkeys(QObject* parent, const char* display) : HotkeySource(parent), m_x(display) {
    if (!m_x.isValid()) {
        return;
    }
    // Events that xcb has already read into its own queue do not make the socket readable again,
    // which is why registerHotkey also calls readEvents itself.
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_x.get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &GlobalHotkeys::readEvents);
}

// releaseHotkey erases the entry it is given, so taking begin() each time empties the map, with
// one round trip per registration.
GlobalHotkeys::~GlobalHotkeys() {
    while (!m_grabs.empty()) {
        releaseHotkey(m_grabs.begin()->first);
    }
}

// Finds which of the eight modifier bits carries Num Lock. The map lists keycodes_per_modifier
// keycodes for each modifier in the order Shift, Lock, Control, Mod1 to Mod5; a match in row 4
// gives 1 << 4, Mod2. 0 when Num Lock has no keycode, no modifier or the map cannot be read.
std::uint16_t GlobalHotkeys::numLockMask() {
    xcb_connection_t* c = m_x.get();
    const std::uint8_t numLock = keycodeOf(c, XK_Num_Lock);
    XcbReply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map || numLock == 0) {
        return 0;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    // With 2 keycodes per modifier, row 4 is codes[8] and codes[9].
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (codes[modifier * perModifier + i] == numLock) {
                return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

// Returns an identifier above 0, or 0 on failure. Each grab is checked synchronously, one round
// trip per variant.
int GlobalHotkeys::registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const std::uint32_t keysym = keysymOf(key);
    if (!m_x.isValid() || keysym == 0) {
        return 0;
    }
    xcb_connection_t* c = m_x.get();
    Grab grab;
    grab.keycode = keycodeOf(c, keysym);
    grab.modifiers = modifierMask(modifiers);
    if (grab.keycode == 0) {
        return 0;
    }
    const std::uint16_t numLock = numLockMask();
    // With Num Lock on Mod2, Control+F1 is grabbed as Control, Control|Lock, Control|Mod2 and
    // Control|Lock|Mod2; without a Num Lock modifier only the first two.
    std::vector<std::uint16_t> locks = {0, XCB_MOD_MASK_LOCK};
    if (numLock != 0) {
        locks.push_back(numLock);
        locks.push_back(static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK));
    }
    for (const std::uint16_t lock : locks) {
        const auto variant = static_cast<std::uint16_t>(grab.modifiers | lock);
        XcbReply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_grab_key_checked(c, 0, m_x.root(), variant, grab.keycode,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        // A refused variant is left out of `variants`, so releaseHotkey only ungrabs what this
        // object got.
        if (!error) {  // BadAccess: another client holds this variant
            grab.variants.push_back(variant);
        }
    }
    // Checking the grabs may have queued events the notifier will not see again.
    readEvents();
    if (grab.variants.empty()) {
        return 0;
    }
    // Identifiers count up from 1 and are never reused.
    const int identifier = m_nextIdentifier++;
    m_grabs[identifier] = std::move(grab);
    return identifier;
}

// Unknown identifiers are ignored. The entry is erased first so the check below sees only the
// other registrations: when the same key and modifiers were registered twice, the server grab
// stays until the last of them goes.
void GlobalHotkeys::releaseHotkey(int identifier) {
    const auto it = m_grabs.find(identifier);
    if (it == m_grabs.end()) {
        return;
    }
    const Grab grab = std::move(it->second);
    m_grabs.erase(it);
    xcb_connection_t* c = m_x.get();
    for (const std::uint16_t variant : grab.variants) {
        const bool stillOurs = std::any_of(m_grabs.begin(), m_grabs.end(), [&](const auto& other) {
            const Grab& g = other.second;
            return g.keycode == grab.keycode &&
                   std::find(g.variants.begin(), g.variants.end(), variant) != g.variants.end();
        });
        if (!stillOurs) {
            xcb_ungrab_key(c, grab.keycode, m_x.root(), variant);
        }
    }
    // A round trip: once this returns, another client can take the key.
    XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Drains every queued event; each is freed by XcbReply. Masking with 0x7f clears the flag the
// server sets on events sent by SendEvent, so those count as presses too.
void GlobalHotkeys::readEvents() {
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x.get())}) {
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
            continue;
        }
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        for (const auto& [identifier, grab] : m_grabs) {
            // Mouse-button bits are dropped before the state is compared, so a press with a button
            // held still matches. Only the first matching registration emits, so a duplicated key
            // fires once.
            if (grab.keycode == press->detail &&
                std::find(grab.variants.begin(), grab.variants.end(), press->state & kModifierBits) !=
                    grab.variants.end()) {
                emit pressed(identifier);
                break;
            }
        }
    }
}

}  // namespace pixvane
