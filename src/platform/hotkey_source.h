#pragma once

#include <QObject>

namespace pixvane {

// System-wide hotkeys: a key with modifiers that reaches us while other
// programs are in front, and no longer reaches them. The X11 implementation
// lives in x11/; widget tests use a fake.
class HotkeySource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Takes `key` with exactly `modifiers` (Shift, Control, Alt; Caps Lock
    // and Num Lock do not matter). Returns a new identifier (1, 2, ...), or 0
    // when the key is unknown or another program holds it.
    virtual int registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) = 0;
    // Gives a registered key back; unknown identifiers are ignored.
    virtual void releaseHotkey(int identifier) = 0;

  signals:
    void pressed(int identifier);
};

}  // namespace pixvane
