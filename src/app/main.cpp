#include "app/main_window.h"
#include "platform/chinese_texts.h"
#include "platform/dialogs.h"
#include "platform/notifier.h"
#include "platform/process_launcher.h"
#include "platform/program_directory.h"
#include "x11/global_hotkeys.h"
#include "x11/xcb_screen_source.h"

#include <QApplication>

int main(int argc, char** argv) {
    pixvane::prepareApplicationEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixvane"));
    pixvane::installChineseTexts(app);

    pixvane::QtDialogs dialogs;
    pixvane::GlobalHotkeys hotkeys;
    pixvane::DesktopNotifier notifier;
    pixvane::SystemLauncher launcher;
    pixvane::MainWindow window(pixvane::AppContext{pixvane::programPlaces(), &dialogs,
                                                   pixvane::XcbScreenSource::factory(), &hotkeys, &notifier,
                                                   &launcher});
    window.show();
    QApplication::exec();
    return 0;
}
