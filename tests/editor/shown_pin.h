#pragma once

#include "editor/pin_window.h"

#include <QApplication>

namespace pixvane {

// The pinned picture on screen, if there is one: the editor makes it a
// window of its own and keeps no handle on it.
inline PinWindow* shownPin() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* pin = qobject_cast<PinWindow*>(widget);
        if (pin != nullptr && pin->isVisible()) {
            return pin;
        }
    }
    return nullptr;
}

}  // namespace pixvane
