#pragma once

#include <QString>

namespace pixvane {

// Tells the user something without taking the focus from what they are
// doing: a desktop notification.
class Notifier {
  public:
    virtual ~Notifier() = default;
    // False when no notification service took it; the caller then has to
    // tell the user another way.
    virtual bool notify(const QString& title, const QString& text) = 0;
};

// The freedesktop notification service on the session bus.
class DesktopNotifier : public Notifier {
  public:
    bool notify(const QString& title, const QString& text) override;
};

}  // namespace pixvane
