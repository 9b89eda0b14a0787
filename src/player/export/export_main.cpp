// pixvane-export [--progress-lines] [--] RECORDING OUTPUT: the recording as a
// standard video, the format taken from OUTPUT's extension (.mp4, .webm,
// .gif, .apng). Progress goes to standard error when it is a terminal, or as
// lines on standard output when asked (export_protocol.h). SIGTERM and SIGINT
// stop it without leaving a partial file, and so does a reader of the
// progress lines that goes away. Exit codes: 0 written, 1 the recording
// cannot be read, 2 the output cannot be made, 3 stopped.

#include "common/error_text.h"
#include "player/export/video_export.h"
#include "player/export_protocol.h"
#include "recording/format/recording_file.h"

#include <QFile>
#include <QGuiApplication>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int /*signal*/) { g_stopRequested = 1; }

constexpr const char* kUsage = "用法：pixvane-export [--progress-lines] [--] 录象文件 输出文件\n";

struct Arguments {
    bool progressLines = false;
    QString recording;
    QString output;
};

// Ours alone: Qt sees none of them, so a file named like one of Qt's options
// (-platform, -reverse, -style) is still a file. "--" ends the options.
bool parseArguments(int argc, char** argv, Arguments& parsed) {
    QStringList operands;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && argument == pixvane::exporting::kProgressOption) {
            parsed.progressLines = true;
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            std::fprintf(stderr, "pixvane-export：未知的选项 %s（文件名以 - 开头时，请写在 -- 之后）\n",
                         argument.c_str());
            return false;
        } else {
            operands.push_back(QFile::decodeName(argv[i]));
        }
    }
    if (operands.size() != 2) {
        return false;
    }
    parsed.recording = operands.at(0);
    parsed.output = operands.at(1);
    return true;
}

// Why the recording cannot be read, in the words the player shows.
QString recordingProblem(const pixvane::RecordingFileBytes& file) {
    using pixvane::RecordingFileStatus;
    switch (file.status) {
        case RecordingFileStatus::CannotOpen:
            return QStringLiteral("无法打开录象文件：") +
                   QString::fromStdString(pixvane::systemErrorText(file.error));
        case RecordingFileStatus::NotRegularFile:
            return QStringLiteral("不是普通文件，不能当作录象文件读取");
        case RecordingFileStatus::NotARecording:
            return QStringLiteral("不是录象文件");
        case RecordingFileStatus::ReadFailed:
            return QStringLiteral("读取录象文件失败：") +
                   QString::fromStdString(pixvane::systemErrorText(file.error));
        case RecordingFileStatus::OutOfMemory:
            return QStringLiteral("内存不足，无法读取录象文件");
        case RecordingFileStatus::Ok:
            break;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pixvane;
    // A reader of the progress lines that went away (the player was killed,
    // `| head`) is told by a failed write, not by a signal that ends us
    // before the partial file is removed.
    std::signal(SIGPIPE, SIG_IGN);
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments)) {
        std::fputs(kUsage, stderr);
        return exporting::kExitCannotWrite;
    }
    // Pictures only, no window: the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    const QGuiApplication app(qtArgc, qtArgv);

    const RecordingFileBytes file = readRecordingFile(QFile::encodeName(arguments.recording).toStdString());
    if (file.status != RecordingFileStatus::Ok) {
        std::fprintf(stderr, "pixvane-export：%s：%s\n", qPrintable(arguments.recording),
                     qPrintable(recordingProblem(file)));
        return exporting::kExitBadRecording;
    }
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    int shown = -1;
    bool readerGone = false;
    const ExportResult result = exportRecording(file.bytes, arguments.output, [&](double done) {
        const int scaled = static_cast<int>(done * exporting::kProgressScale);
        if (scaled != shown) {
            shown = scaled;
            if (arguments.progressLines) {
                std::printf("%.*s%d\n", static_cast<int>(exporting::kProgressLine.size()),
                            exporting::kProgressLine.data(), scaled);
                readerGone = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
            } else if (terminal) {
                std::fprintf(stderr, "\r%3d %%", scaled / 10);
            }
        }
        return g_stopRequested == 0 && !readerGone;
    });
    if (terminal && !arguments.progressLines) {
        std::fputs("\n", stderr);
    }
    switch (result.error) {
        case ExportError::None:
            if (result.skippedChunks > 0) {
                std::fprintf(stderr, "pixvane-export：%s：录象文件已损坏，有 %zu 段画面没有导出\n",
                             qPrintable(arguments.recording), result.skippedChunks);
                if (arguments.progressLines) {
                    std::printf("%.*s%zu\n", static_cast<int>(exporting::kSkippedLine.size()),
                                exporting::kSkippedLine.data(), result.skippedChunks);
                }
            }
            return exporting::kExitWritten;
        case ExportError::NotARecording:
        case ExportError::UnsuitableRecording:
            std::fprintf(stderr, "pixvane-export：%s：%s\n", qPrintable(arguments.recording),
                         qPrintable(result.detail));
            return result.error == ExportError::NotARecording ? exporting::kExitBadRecording
                                                              : exporting::kExitCannotWrite;
        case ExportError::Cancelled:
            std::fprintf(
                stderr, "pixvane-export：%s\n",
                readerGone ? "进度的读取方已关闭，导出已停止，没有写入文件" : "导出已停止，没有写入文件");
            return exporting::kExitCancelled;
        default:
            std::fprintf(stderr, "pixvane-export：%s：%s\n", qPrintable(arguments.output),
                         qPrintable(result.detail));
            return exporting::kExitCannotWrite;
    }
}
