#include "app/main_window.h"
#include "platform/dialogs.h"
#include "platform/notifier.h"
#include "platform/process_launcher.h"
#include "platform/program_directory.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "texts/chinese_texts.h"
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
    // Ended from outside (kill, a logout): like the exit command, so that a
    // recording under way is a complete file.
    pixvane::TerminationSignals terminations;
    QObject::connect(&terminations, &pixvane::TerminationSignals::received, &window,
                     &pixvane::MainWindow::ExitProgram);
    QObject::connect(&instance, &pixvane::SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        // Ended from outside (kill, a logout): like the exit command, so that a
        // recording under way is a complete file.
        pixvane::TerminationSignals terminations;
        QObject::connect(&terminations, &pixvane::TerminationSignals::received, &window,
                         &pixvane::MainWindow::ExitProgram);
        window.raise();
        window.activateWindow();
    });
    QApplication::exec();
    return 0;
}
