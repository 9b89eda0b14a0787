#include "app/main_window.h"
#include "platform/chinese_texts.h"
#include "platform/dialogs.h"
#include "platform/notifier.h"
#include "platform/process_launcher.h"
#include "platform/program_directory.h"
#include "platform/single_instance.h"
#include "x11/global_hotkeys.h"
#include "x11/xcb_screen_source.h"

#include <QApplication>

int main(int argc, char** argv) {
    pixvane::prepareApplicationEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixvane"));
    pixvane::installChineseTexts(app);
    pixvane::SingleInstance instance(pixvane::SingleInstance::keyForThisDisplay());
    if (instance.handOverToRunning()) {
        return 0;
    }

    pixvane::QtDialogs dialogs;
    pixvane::GlobalHotkeys hotkeys;
    pixvane::DesktopNotifier notifier;
    pixvane::SystemLauncher launcher;
    pixvane::MainWindow window(pixvane::AppContext{pixvane::programPlaces(), &dialogs,
                                                   pixvane::XcbScreenSource::factory(), &hotkeys, &notifier,
                                                   &launcher});
    window.show();
    QObject::connect(&instance, &pixvane::SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
    QApplication::exec();
    return 0;
}
