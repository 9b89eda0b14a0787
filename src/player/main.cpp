// pixvane-player [FILE]: plays the recording FILE, or, without an argument,
// the recording appended to its own executable (a recording file is this
// program with the recording behind it). Exit codes: see player_window.h.
// pixvane-player --export RECORDING OUTPUT: the recording as a standard video
// (see player/export/export_main.cpp for the formats and exit codes).

#include "player/export_job.h"
#include "player/player_messages.h"
#include "player/player_window.h"
#include "texts/chinese_texts.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

// Our arguments as they came, decoded as file names are: Qt is given none of
// them, so a file named like one of Qt's options (-platform, -reverse) is
// still a file.
QStringList ownArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QFile::decodeName(argv[i]);
    }
    return arguments;
}

// --export RECORDING OUTPUT: done by pixvane-export, which holds the video
// encoders; the player itself needs none of them, so a recording starts
// where they are not installed. The arguments go to it unchanged.
int exportRecording(const QStringList& arguments) {
    const QString helper = pixvane::findExporter();
    if (helper.isEmpty()) {
        std::fputs("pixvane-player：找不到导出程序 pixvane-export，无法导出。\n", stderr);
        return 2;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(helper, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "pixvane-player：%s 没有运行完。\n", qPrintable(helper));
        return 2;
    }
    return process.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
    const QStringList arguments = ownArguments(argc, argv);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    if (arguments.size() > 1 && arguments.at(1) == QStringLiteral("--export")) {
        const QCoreApplication app(qtArgc, qtArgv);
        return exportRecording(arguments.mid(2));
    }
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Pixvane"));
    pixvane::installChineseTexts(app);

    if (arguments.size() > 2) {
        std::fputs("用法：pixvane-player [录象文件]\n", stderr);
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
