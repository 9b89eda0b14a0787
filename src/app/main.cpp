#include "app/main_window.h"
#include "platform/platform_loader.h"
#include "platform/program_directory.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "texts/chinese_texts.h"
#include "x11/x11_backend.h"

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

    const std::unique_ptr<pixvane::LoadedPlatform> platform = pixvane::loadPlatform(
        {{pixvane::DesktopSession::X11, pixvane::makeX11Backend}}, QProcessEnvironment::systemEnvironment());
    pixvane::MainWindow window(platform->context(pixvane::programPlaces()));
    window.show();
    // Ended from outside (kill, a logout): like the exit command, so that a
    // recording under way is a complete file.
    pixvane::TerminationSignals terminations;
    QObject::connect(&terminations, &pixvane::TerminationSignals::received, &window,
                     &pixvane::MainWindow::ExitProgram);
    QObject::connect(&instance, &pixvane::SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
    QApplication::exec();
    return 0;
}
