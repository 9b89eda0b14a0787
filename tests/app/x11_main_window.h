#pragma once

// A main window on the real X display, as the program makes it: the X
// screen source and global hotkeys, with scripted dialogs, a notifier that
// only records and the real launcher, in a program directory of its own.

#include "app/main_window.h"
#include "platform/process_launcher.h"
#include "support/fake_desktop.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "x11/global_hotkeys.h"
#include "x11/x11_clipboard.h"
#include "x11/xcb_screen_source.h"

#include <QTemporaryDir>
#include <QTest>

namespace pixvane {

struct X11MainWindow {
    // Shows the window and waits until it is on the screen.
    bool show() {
        window.show();
        return programDir.isValid() && QTest::qWaitForWindowExposed(&window);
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
