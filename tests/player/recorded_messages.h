/*
 * Records each show() call as a Shown entry and displays nothing, so a test can compare the whole
 * list and check whether an override cursor was active when any message appeared.
 */
#pragma once

// Message boxes for player tests that only remember what they said.

#include "player/player_messages.h"

#include <QGuiApplication>

#include <ostream>
#include <vector>

namespace pixvane {

struct Shown {
    MessageIcon icon;
    QString title;
    QString text;
    friend bool operator==(const Shown&, const Shown&) = default;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to print a Shown in failed
// expectations, with the icon as its integer value.
inline void PrintTo(const Shown& shown, std::ostream* os) {
    *os << "{icon " << static_cast<int>(shown.icon) << ", \"" << shown.title.toStdString() << "\", \""
        << shown.text.toStdString() << "\"}";
}

class RecordedMessages : public PlayerMessages {
  public:
    void show(QWidget*, MessageIcon icon, const QString& title, const QString& text) override {
        shown.push_back({icon, title, text});
        // Once true it stays true, so the flag reports whether any message at all was shown while
        // QGuiApplication had an override cursor set.
        waitCursorShown = waitCursorShown || QGuiApplication::overrideCursor() != nullptr;
    }
    std::vector<Shown> shown;
    bool waitCursorShown = false;  // over any message
};

}  // namespace pixvane
