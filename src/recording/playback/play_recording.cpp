#include "recording/playback/play_recording.h"

#include "platform/dialogs.h"
#include "platform/process_launcher.h"
#include "recording/format/recording_file.h"
#include "settings/config/save_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace pixvane {

bool looksLikeRecording(const QString& path) {
    return endsLikeRecording(QFile::encodeName(path).toStdString());
}

QString openRecording(const QString& path, const QString& playerPath, ProcessLauncher& launcher) {
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable()) {
        return launcher.startDetached(info.absoluteFilePath(), {}) ? QString()
                                                                   : QStringLiteral("这个程序无法启动。");
    }
    if (looksLikeRecording(path)) {
        return launcher.startDetached(playerPath, {info.absoluteFilePath()})
                   ? QString()
                   : QStringLiteral("找不到播放程序 %1。").arg(playerPath);
    }
    return launcher.openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))
               ? QString()
               : QStringLiteral("这个文件不是录象，系统中也没有能打开它的程序。");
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
    // Whatever the player makes of the file is its own business: a file
    // that is no recording says so in the player's window. What nothing
    // could be started for is told here, or the user waits for nothing.
    const QString failure =
        openRecording(choice->path, playerPath(QString::fromStdString(places.programDir)), launcher);
    if (!failure.isEmpty()) {
        dialogs.information(owner, QString(),
                            QStringLiteral("无法打开文件：\n%1\n%2").arg(choice->path, failure));
    }
}

QString playerPath(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("pixvane-player"));
}

}  // namespace pixvane
