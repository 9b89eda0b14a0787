/*
 * Maps the session's XDG_CURRENT_DESKTOP list to one of the desktops named here. The first entry
 * that names sway, Hyprland, GNOME or KDE, compared regardless of case, decides the result, and
 * anything else gives Other.
 */
#include "wayland/session_desktop.h"

#include <QStringList>

namespace pixvane {

SessionDesktop sessionDesktop(const QProcessEnvironment& environment) {
    // Empty parts are skipped, so a stray colon adds nothing; "ubuntu:GNOME" tries ubuntu, matches
    // nothing, then matches GNOME.
    const QStringList names =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (name.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0) {
            return SessionDesktop::Sway;
        }
        if (name.compare(QLatin1String("Hyprland"), Qt::CaseInsensitive) == 0) {
            return SessionDesktop::Hyprland;
        }
        if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) {
            return SessionDesktop::Gnome;
        }
        if (name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) {
            return SessionDesktop::Kde;
        }
    }
    return SessionDesktop::Other;
}

}  // namespace pixvane
