/*
 * Connects to the compositor, binds a seat and the virtual-pointer manager through the registry
 * listener, and makes a virtual pointer on that seat. Each move or button sends one event with a
 * rising timestamp, then a frame and a roundtrip, so the compositor has taken it before the call
 * returns.
 */
#include "wayland/wayland_desktop.h"

#include <linux/input-event-codes.h>
#include <virtual-pointer-client-protocol.h>
#include <wayland-client.h>

#include <string_view>

namespace pixvane {

namespace {

// Filled in by the registry listener during the constructor's first roundtrip.
struct Found {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t /*version*/) {
    auto& found = *static_cast<Found*>(data);
    const std::string_view kind(interface);
    if (kind == wl_seat_interface.name && found.seat == nullptr) {
        found.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (kind == zwlr_virtual_pointer_manager_v1_interface.name) {
        found.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}
// Removals are ignored: the bound globals are only used during construction.
void onGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}
const wl_registry_listener kRegistry = {onGlobal, onGlobalRemoved};

}  // namespace

VirtualPointer::VirtualPointer(QSize layout) : m_layout(layout) {
    m_display = wl_display_connect(nullptr);
    if (m_display == nullptr) {
        return;
    }
    Found found;
    wl_registry_add_listener(wl_display_get_registry(m_display), &kRegistry, &found);
    // Blocks until every global has been announced, so found is complete before it is read.
    wl_display_roundtrip(m_display);
    if (found.seat != nullptr && found.pointers != nullptr) {
        m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(found.pointers, found.seat);
        // The pointer exists on the compositor before the first event is sent.
        wl_display_roundtrip(m_display);
    }
}

VirtualPointer::~VirtualPointer() {
    if (m_display != nullptr) {
        wl_display_disconnect(m_display);
    }
}

void VirtualPointer::send() {
    zwlr_virtual_pointer_v1_frame(m_pointer);
    wl_display_roundtrip(m_display);
}

// Absolute motion is x out of the layout's width: (1380, 50) in 1920x720 lands on the second
// output.
void VirtualPointer::moveTo(QPoint logical) {
    zwlr_virtual_pointer_v1_motion_absolute(
        m_pointer, ++m_time, static_cast<uint32_t>(logical.x()), static_cast<uint32_t>(logical.y()),
        static_cast<uint32_t>(m_layout.width()), static_cast<uint32_t>(m_layout.height()));
    send();
}

void VirtualPointer::press() {
    zwlr_virtual_pointer_v1_button(m_pointer, ++m_time, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    send();
}

void VirtualPointer::release() {
    zwlr_virtual_pointer_v1_button(m_pointer, ++m_time, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    send();
}

}  // namespace pixvane
