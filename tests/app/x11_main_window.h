#pragma once

// A main window on the real X display, as the program makes it: the X
// screen source and global hotkeys, with scripted dialogs, a notifier that
// only records and the real launcher, in a program directory of its own.

#include "app/main_window.h"
#include "capture/region_overlay.h"
#include "platform/process_launcher.h"
#include "support/fake_desktop.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"
#include "x11/global_hotkeys.h"
#include "x11/x11_clipboard.h"
#include "x11/xcb_screen_source.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace pixvane {

struct X11MainWindow {
    // Shows the window and waits until it is on the screen.
    bool show() {
        window.show();
        return programDir.isValid() && QTest::qWaitForWindowExposed(&window);
    }
    // The same with "选取截图后先标注图片" on: a region goes to the editor.
    bool showMarkingRegions() {
        QFile config(programDir.filePath(QStringLiteral("config.ini")));
        if (!config.open(QIODevice::WriteOnly) || config.write("[Advanced]\nAnnotateAfterRegion=1\n") < 0) {
            return false;
        }
        config.close();
        return show();
    }
    // F12 on the real keyboard, and waits until the frozen screen shows.
    bool startRegion() {
        testing_x11::xdotool({QStringLiteral("key"), QStringLiteral("F12")});
        return testing_x11::waitUntil([this] {
            return window.capture().overlay() != nullptr && window.capture().overlay()->isVisible();
        });
    }

    QTemporaryDir programDir;
    ScriptedDialogs dialogs;
    GlobalHotkeys hotkeys;
    FakeNotifier notifier;
    SystemLauncher launcher;
    X11Clipboard clipboard;
    MainWindow window{AppContext{placesBeside(programDir.path()), &dialogs, XcbScreenSource::factory(),
                                 &hotkeys, &notifier, &launcher, &clipboard}};
};

}  // namespace pixvane
