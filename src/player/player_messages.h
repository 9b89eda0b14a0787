#pragma once

// The player's message boxes go through this seam so that tests can see them
// without a modal loop. The player has only this one kind of dialog.

#include <QString>

class QWidget;

namespace pixvane {

enum class MessageIcon { Critical, Warning, Information };

class PlayerMessages {
  public:
    virtual ~PlayerMessages() = default;
    // A modal box with one OK button; returns when it is closed.
    virtual void show(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) = 0;
};

// Qt's message box. The title is shown as given, also when empty (the
// window manager then shows the program's name), and the box is wide enough
// for it to be read. Over `parent` when that is shown; otherwise in the
// middle of the screen the pointer is on.
class QtPlayerMessages final : public PlayerMessages {
  public:
    void show(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) override;
};

}  // namespace pixvane
