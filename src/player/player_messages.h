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

// Qt's message box. The title is shown as given, also when empty.
class QtPlayerMessages final : public PlayerMessages {
  public:
    void show(QWidget* parent, MessageIcon icon, const QString& title, const QString& text) override;
};

}  // namespace pixvane
