#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QString>

namespace pixvane {

// A still picture through the desktop portal (org.freedesktop.portal.
// Screenshot), the way every Wayland desktop offers: the portal takes the
// picture (asking the user when the desktop wants that, or when
// `interactive` lets the user pick a window) and names a file holding it.
struct PortalShot {
    QImage picture;  // null when none came; `why` says why
    QString why;     // in the program's language
    bool cancelled = false;
};

// Asks the portal on `bus` and waits at most `milliseconds` for its answer.
// The file the portal names is read at once and only when it is a regular
// file of this user reached without a link: some portals write to a fixed
// name in /tmp, which another user could have put there first.
PortalShot takePortalScreenshot(const QDBusConnection& bus, bool interactive, int milliseconds = 60000);

}  // namespace pixvane
