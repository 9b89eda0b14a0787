#include "x11/global_hotkeys.h"

#include <QSocketNotifier>

#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <vector>

namespace pixvane {

namespace {
struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* k) const { xcb_key_symbols_free(k); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

std::uint8_t keycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
    KeySymbols symbols(xcb_key_symbols_alloc(c));
    if (!symbols) {
        return 0;
    }
    std::unique_ptr<xcb_keycode_t, FreeDeleter> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return codes ? codes.get()[0] : 0;
}
}  // namespace

GlobalHotkeys::GlobalHotkeys(QObject* parent) : QObject(parent) {
    if (!m_x.isValid()) {
        return;
    }
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_x.get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &GlobalHotkeys::readEvents);
}

GlobalHotkeys::~GlobalHotkeys() {
    while (!m_keycodes.empty()) {
        releaseHotkey(m_keycodes.begin()->first);
    }
}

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
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (codes[modifier * perModifier + i] == numLock) {
                return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

bool GlobalHotkeys::grab(std::uint8_t keycode, bool grabIt) {
    xcb_connection_t* c = m_x.get();
    const std::uint16_t numLock = numLockMask();
    std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
    if (numLock != 0) {
        variants.push_back(numLock);
        variants.push_back(static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK));
    }
    bool ok = true;
    for (std::uint16_t modifiers : variants) {
        const xcb_void_cookie_t cookie = grabIt
                                             ? xcb_grab_key_checked(c, 0, m_x.root(), modifiers, keycode,
                                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                                             : xcb_ungrab_key_checked(c, keycode, m_x.root(), modifiers);
        XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
        ok = ok && !error;  // BadAccess: another client holds the key
    }
    return ok;
}

int GlobalHotkeys::registerHotkey(std::uint32_t keysym) {
    if (!m_x.isValid()) {
        return 0;
    }
    const std::uint8_t keycode = keycodeOf(m_x.get(), keysym);
    if (keycode == 0) {
        return 0;
    }
    if (!grab(keycode, true)) {
        grab(keycode, false);  // give back the variants we did get
        readEvents();
        return 0;
    }
    const int identifier = m_nextIdentifier++;
    m_keycodes[identifier] = keycode;
    // Checking the grab may have queued events the notifier will not see again.
    readEvents();
    return identifier;
}

void GlobalHotkeys::releaseHotkey(int identifier) {
    const auto it = m_keycodes.find(identifier);
    if (it == m_keycodes.end()) {
        return;
    }
    const std::uint8_t keycode = it->second;
    m_keycodes.erase(it);
    for (const auto& [other, code] : m_keycodes) {
        if (code == keycode) {
            return;  // the same key is still registered under another identifier
        }
    }
    grab(keycode, false);
}

void GlobalHotkeys::readEvents() {
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x.get())}) {
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
            continue;
        }
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        for (const auto& [identifier, keycode] : m_keycodes) {
            if (keycode == press->detail) {
                emit pressed(identifier);
                break;
            }
        }
    }
}

}  // namespace pixvane
