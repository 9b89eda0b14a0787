#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QString>

namespace pixvane {

// What KDE's compositor hands out through its own screenshot interface
// (org.kde.KWin.ScreenShot2): no dialog, but only to programs whose .desktop
// file names that interface in X-KDE-DBUS-Restricted-Interfaces.
enum class KWinTarget { ActiveWindow, Workspace };

struct KWinShot {
    // Format_RGB32, or Format_ARGB32 when KWin's pixels carry alpha; one
    // pixel per device pixel. Null when none came; `why` says why.
    QImage picture;
    QString why;          // in the program's language
    bool denied = false;  // KWin refused this program
};

// Whether KWin on `bus` offers `target`. Asks only for the interface's
// version, which KWin tells any program: a program KWin does not allow still
// hears yes here, and `denied` when it asks for a picture.
bool kwinOffersScreenshot(const QDBusConnection& bus, KWinTarget target);

// Asks KWin on `bus` for `target` and waits at most `milliseconds` for the
// picture. The active window comes with its title bar and frame, without
// its shadow; neither target shows the pointer.
KWinShot takeKWinScreenshot(const QDBusConnection& bus, KWinTarget target, int milliseconds = 10000);

}  // namespace pixvane
