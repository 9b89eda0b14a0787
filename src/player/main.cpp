// pixvane-player [FILE]: plays the recording FILE, or, without an argument,
// the recording appended to its own executable (a recording file is this
// program with the recording behind it). Exit codes: see player_window.h.

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

#include "player/player_messages.h"
#include "player/player_window.h"

namespace {

// Qt's own texts (the message box's button) in Chinese, like the program's.
void installChineseTexts(QApplication& application) {
    auto* translator = new QTranslator(&application);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
    QLocale::setDefault(chinese);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixvane"));
    installChineseTexts(app);

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 2) {
        std::fputs("usage: pixvane-player [recording]\n", stderr);
        return pixvane::player::kExitNotARecording;
    }
    // /proc/self/exe rather than the path we were started by: it is the file
    // that runs, even when that path was relative, moved or replaced.
    const bool own = arguments.size() < 2;
    const QString path = own ? QStringLiteral("/proc/self/exe") : arguments.at(1);
    const QString shownName = QFileInfo(own ? QCoreApplication::applicationFilePath() : path).fileName();

    pixvane::QtPlayerMessages messages;
    pixvane::PlayerWindow window(pixvane::PlayerEnvironment{&messages});
    QObject::connect(&window, &pixvane::PlayerWindow::finished, &app,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    window.show();
    // Started from the event loop, so that an early end reaches exec().
    QTimer::singleShot(0, &window, [&] { window.start(path, shownName); });
    return QApplication::exec();
}
