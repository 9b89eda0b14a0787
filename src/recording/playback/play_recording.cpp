#include "recording/playback/play_recording.h"

#include "bridge/file_name.h"
#include "common/error_text.h"
#include "common/whole_file.h"
#include "platform/dialogs.h"
#include "platform/process_launcher.h"
#include "recording/format/recording_format.h"
#include "settings/config/save_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace pixvane {

namespace {

// Reads exactly `size` bytes at `offset`: 0, an errno, or -1 when the file
// ended first.
int readExactly(int fd, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return -1;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return 0;
}

QString fileKind(mode_t mode) { return QString::fromStdString(fileKindText(mode)); }

}  // namespace

RecordingCheck checkRecording(const QString& path) {
    using Kind = RecordingCheck::Kind;
    const QByteArray name = bytesOfFileName(path);
    // Its type first, from the name alone: opening a device can have effects
    // of its own, and a FIFO is no recording whoever writes to it.
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        const int error = errno;
        return {error == ENOENT ? Kind::Missing : Kind::Unreadable, error, 0};
    }
    if (S_ISDIR(status.st_mode)) {
        return {Kind::Folder, 0, status.st_mode};
    }
    if (!S_ISREG(status.st_mode)) {
        return {Kind::NotRegularFile, 0, status.st_mode};
    }
    // Without waiting and judged again by what was opened: the name may have
    // been given to something else meanwhile.
    const FileDescriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen()) {
        const int error = errno;
        return {error == ENOENT ? Kind::Missing : Kind::Unreadable, error, 0};
    }
    if (::fstat(fd.get(), &status) != 0) {
        return {Kind::Unreadable, errno, 0};
    }
    if (!S_ISREG(status.st_mode)) {
        return {S_ISDIR(status.st_mode) ? Kind::Folder : Kind::NotRegularFile, 0, status.st_mode};
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    std::array<std::uint8_t, recording::kRuntimeFooterSize> footer{};
    if (size < footer.size()) {
        return {Kind::NotARecording, 0, status.st_mode};
    }
    const int read = readExactly(fd.get(), size - footer.size(), footer.data(), footer.size());
    if (read > 0) {
        return {Kind::Unreadable, read, status.st_mode};
    }
    if (read < 0 || runtimeSizeFromFooter(footer, size) == 0) {
        return {Kind::NotARecording, 0, status.st_mode};
    }
    return {Kind::Recording, 0, status.st_mode};
}

bool looksLikeRecording(const QString& path) {
    return checkRecording(path).kind == RecordingCheck::Kind::Recording;
}

QString recordingRefusal(const QString& path, const RecordingCheck& check) {
    using Kind = RecordingCheck::Kind;
    switch (check.kind) {
        case Kind::Recording:
            return {};
        case Kind::Missing:
            return QStringLiteral("文件“%1”不存在。").arg(path);
        case Kind::Folder:
            return QStringLiteral("“%1”是一个文件夹，不是录象文件。").arg(path);
        case Kind::NotRegularFile:
            return QStringLiteral("“%1”是%2，不是录象文件。").arg(path, fileKind(check.mode));
        case Kind::NotARecording:
            return QStringLiteral("“%1”不是录象文件。").arg(path);
        case Kind::Unreadable:
            return QStringLiteral("无法读取“%1”：%2。")
                .arg(path, QString::fromStdString(systemErrorText(check.error)));
    }
    return {};
}

QString openRecording(const QString& path, const QString& playerPath, ProcessLauncher& launcher) {
    QString refusal = recordingRefusal(path, checkRecording(path));
    if (!refusal.isEmpty()) {
        return refusal;
    }
    // Absolute: the player starts in a folder of its own, and a name that
    // begins with '-' is not taken for an option.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return launcher.startDetached(playerPath, {absolute})
               ? QString()
               : QStringLiteral("无法播放“%1”：找不到播放程序 %2。").arg(path, playerPath);
}

void PlayRecording(Dialogs& dialogs, QWidget* owner, const ProgramPlaces& places, RecordingsFolder folder,
                   ProcessLauncher& launcher) {
    const QString recordings = QString::fromStdString(places.recordings);
    if (folder == RecordingsFolder::Ensure && !QFileInfo(recordings).isDir()) {
        // A failure shows as a dialog that opens elsewhere.
        QDir().mkpath(recordings);
    }
    FileDialogRequest request;
    request.folder = recordings;
    request.filters.push_back({QStringLiteral("录象文件(*.exe)"), QStringLiteral("*.exe")});
    request.defaultSuffix = QStringLiteral("exe");
    const std::optional<FileChoice> choice = dialogs.openFile(owner, request);
    if (!choice || choice->path.isEmpty()) {
        return;
    }
    // Told here, naming the file and why: what is no recording, and a
    // player that could not be started, or the user waits for nothing.
    const QString failure =
        openRecording(choice->path, playerPath(QString::fromStdString(places.programDir)), launcher);
    if (!failure.isEmpty()) {
        dialogs.error(owner, QString(), failure);
    }
}

QString playerPath(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("pixvane-player"));
}

}  // namespace pixvane
