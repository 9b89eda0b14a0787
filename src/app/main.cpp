#include "app/main_window.h"
#include "platform/dialogs.h"
#include "platform/program_directory.h"

#include <QApplication>

int main(int argc, char** argv) {
    pixvane::prepareApplicationEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixvane"));

    pixvane::QtDialogs dialogs;
    pixvane::ProgramState state;
    pixvane::MainWindow window(pixvane::AppContext{pixvane::programDirectory(), &dialogs}, state);
    window.show();
    QApplication::exec();
    return 0;
}
