// pixvane-export RECORDING OUTPUT: the recording as a standard video, the
// format taken from OUTPUT's extension (.mp4, .webm, .gif, .apng). Progress goes
// to standard error when it is a terminal. Exit codes: 0 written, 1 the
// recording cannot be read, 2 the output cannot be made.

#include <QFile>
#include <QGuiApplication>

#include <unistd.h>

#include <cstdio>

#include "player/export/video_export.h"

int main(int argc, char** argv) {
    // Pictures only, no window: the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: pixvane-export RECORDING OUTPUT\n", stderr);
        return 2;
    }
    QFile file(arguments.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "pixvane-export: %s: %s\n", qPrintable(arguments.at(1)),
                     qPrintable(file.errorString()));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    const pixvane::ExportResult result = pixvane::exportRecording(
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())},
        arguments.at(2), [terminal](double done) {
            if (terminal) {
                std::fprintf(stderr, "\r%3d %%", static_cast<int>(done * 100));
            }
            return true;
        });
    if (terminal) {
        std::fputs("\n", stderr);
    }
    switch (result.error) {
        case pixvane::ExportError::None:
            if (result.skippedChunks > 0) {
                std::fprintf(stderr, "pixvane-export: %zu damaged part(s) of the recording were left out\n",
                             result.skippedChunks);
            }
            return 0;
        case pixvane::ExportError::NotARecording:
            std::fprintf(stderr, "pixvane-export: %s: %s\n", qPrintable(arguments.at(1)),
                         qPrintable(result.detail));
            return 1;
        default:
            std::fprintf(stderr, "pixvane-export: %s: %s\n", qPrintable(arguments.at(2)),
                         qPrintable(result.detail));
            return 2;
    }
}
