#pragma once

// What every request of ours to the desktop portal (xdg-desktop-portal)
// shares: its name and object, the tokens we name our requests and
// sessions with, the paths the portal makes of them, and reading one of its
// properties.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace pixvane {

inline const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kPortalRequest = QStringLiteral("org.freedesktop.portal.Request");

// A token of ours for a request or session (handle_token,
// session_handle_token).
QString newPortalToken();

// Where the portal puts our `kind` ("request", "session") object named by
// `token`: under our unique name, without its colon and with its dots as
// underscores. Known before asking, so the answer can be listened for first.
QString portalObjectPath(const QDBusConnection& bus, const QString& kind, const QString& token);

// Reads the portal's property `name` of `interface`, waiting at most
// `milliseconds`; an error reply when the portal or the interface is missing.
QDBusMessage portalProperty(const QDBusConnection& bus, const QString& interface, const QString& name,
                            int milliseconds);

}  // namespace pixvane
