#pragma once

#include <QObject>
#include <QString>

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
    // The same for a key that stands for one of the program's operations.
    // Desktops that keep a list of every program's shortcuts in their own
    // settings show it there under `description` and remember the user's
    // own choice of key under `name`.
    virtual int registerNamedHotkey(const QString& name, const QString& description, Qt::Key key,
                                    Qt::KeyboardModifiers modifiers) {
        Q_UNUSED(name)
        Q_UNUSED(description)
        return registerHotkey(key, modifiers);
    }
    // Gives a registered key back; unknown identifiers are ignored.
    virtual void releaseHotkey(int identifier) = 0;
    // False on desktops that let no program take keys while others are in
    // front: every registration fails there, and the user binds the
    // program's commands in the desktop's own keyboard settings instead.
    virtual bool takesSystemKeys() const { return true; }
    // Whether takesSystemKeys() is known yet: a desktop may take a moment
    // to say, and says so with systemKeysSettled().
    virtual bool systemKeysKnown() const { return true; }

  signals:
    void pressed(int identifier);
    void systemKeysSettled();
};

}  // namespace pixvane
