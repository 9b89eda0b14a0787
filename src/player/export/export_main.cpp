// pixvane-export [--progress-lines] RECORDING OUTPUT: the recording as a
// standard video, the format taken from OUTPUT's extension (.mp4, .webm,
// .gif, .apng). Progress goes to standard error when it is a terminal, or as
// lines on standard output when asked (export_protocol.h). SIGTERM and SIGINT
// stop it without leaving a partial file. Exit codes: 0 written, 1 the
// recording cannot be read, 2 the output cannot be made, 3 stopped.

#include <QFile>
#include <QGuiApplication>

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "player/export/export_protocol.h"
#include "player/export/video_export.h"

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int /*signal*/) { g_stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
    using namespace pixvane;
    // Pictures only, no window: the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool progressLines =
        !arguments.isEmpty() && arguments.first() == QLatin1String(exporting::kProgressOption);
    if (progressLines) {
        arguments.removeFirst();
    }
    if (arguments.size() != 2) {
        std::fputs("usage: pixvane-export [--progress-lines] RECORDING OUTPUT\n", stderr);
        return exporting::kExitCannotWrite;
    }
    QFile file(arguments.at(0));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "pixvane-export: %s: %s\n", qPrintable(arguments.at(0)),
                     qPrintable(file.errorString()));
        return exporting::kExitBadRecording;
    }
    const QByteArray bytes = file.readAll();
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    int shown = -1;
    const ExportResult result = exportRecording(
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())},
        arguments.at(1), [&](double done) {
            const int scaled = static_cast<int>(done * exporting::kProgressScale);
            if (scaled != shown) {
                shown = scaled;
                if (progressLines) {
                    std::printf("%.*s%d\n", static_cast<int>(exporting::kProgressLine.size()),
                                exporting::kProgressLine.data(), scaled);
                    std::fflush(stdout);
                } else if (terminal) {
                    std::fprintf(stderr, "\r%3d %%", scaled / 10);
                }
            }
            return g_stopRequested == 0;
        });
    if (terminal && !progressLines) {
        std::fputs("\n", stderr);
    }
    switch (result.error) {
        case ExportError::None:
            if (result.skippedChunks > 0) {
                std::fprintf(stderr, "pixvane-export: %zu damaged part(s) of the recording were left out\n",
                             result.skippedChunks);
                if (progressLines) {
                    std::printf("%.*s%zu\n", static_cast<int>(exporting::kSkippedLine.size()),
                                exporting::kSkippedLine.data(), result.skippedChunks);
                }
            }
            return exporting::kExitWritten;
        case ExportError::NotARecording:
            std::fprintf(stderr, "pixvane-export: %s: %s\n", qPrintable(arguments.at(0)),
                         qPrintable(result.detail));
            return exporting::kExitBadRecording;
        case ExportError::Cancelled:
            std::fputs("pixvane-export: stopped; nothing was written\n", stderr);
            return exporting::kExitCancelled;
        default:
            std::fprintf(stderr, "pixvane-export: %s: %s\n", qPrintable(arguments.at(1)),
                         qPrintable(result.detail));
            return exporting::kExitCannotWrite;
    }
}
