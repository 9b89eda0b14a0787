/*
 * Drives one export at a time from the player. exportRecording pauses playback and asks for a
 * target. It then starts an ExportJob on the recording and shows a non-modal progress dialog,
 * wired to the job's progress and to its cancel. When the job reports its outcome, jobFinished
 * schedules the job and dialog for deletion, reports success, damage or failure, and resumes
 * playback. stop() sets a flag that the later steps check, so once the window ends nothing more is
 * shown or resumed.
 */
#include "player/export_controller.h"

#include "player/export_protocol.h"
#include "player/player_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include <cmath>

namespace pixvane {

namespace {

// The player's own executable, which holds the recording it plays.
const QString kOwnFile = QStringLiteral("/proc/self/exe");

// Gives the exporter a path it can open itself: /proc/self/exe becomes the same file under this
// process's pid, and any other path is made absolute.
QString exportSource(const QString& path) {
    // The helper cannot read our /proc/self; the same file is ours by pid.
    if (path == kOwnFile) {
        return QStringLiteral("/proc/%1/exe").arg(QCoreApplication::applicationPid());
    }
    return QFileInfo(path).absoluteFilePath();
}

// Proposes the recording's own folder and base name with .mp4, so /x/demo.rec gives /x/demo.mp4;
// for the player's own file the real executable path is used rather than /proc/self/exe.
QString suggestedTarget(const QString& path) {
    const QFileInfo recording(path == kOwnFile ? QCoreApplication::applicationFilePath() : path);
    return recording.absoluteDir().filePath(recording.completeBaseName() + QStringLiteral(".mp4"));
}

}  // namespace

ExportController::ExportController(QWidget* window, PlayerMessages* messages, QString exporter,
                                   ExportTargetChooser chooseTarget)
    : QObject(window),
      m_window(window),
      m_messages(messages),
      m_exporter(std::move(exporter)),
      m_chooseTarget(std::move(chooseTarget)) {}

void ExportController::exportRecording(const QString& path) {
    // Only one export at a time, and none after stop().
    if (m_job != nullptr || m_stopped) {
        return;
    }
    // Each return below asks to resume again, except when the window closed while the target was
    // being chosen.
    emit pauseRequested();
    if (m_exporter.isEmpty()) {
        m_messages->show(m_window, MessageIcon::Critical, QStringLiteral("错误"),
                         QStringLiteral("找不到导出程序 pixvane-export，无法导出录象。"));
        emit resumeRequested();
        return;
    }
    const QString target = m_chooseTarget(m_window, suggestedTarget(path));
    if (m_stopped) {
        return;  // the window closed meanwhile
    }
    if (target.isEmpty()) {
        emit resumeRequested();
        return;
    }
    // jobFinished schedules the job and the dialog for deletion and nulls both pointers, which is
    // what lets the next export start.
    m_job = new ExportJob(m_exporter, exportSource(path), target, this);
    // Not modal: the window can still be closed, which stops the export.
    m_progress = new QProgressDialog(QStringLiteral("正在导出录象…"), QStringLiteral("取消"), 0,
                                     exporting::kProgressScale, m_window);
    m_progress->setObjectName(QStringLiteral("导出进度"));
    m_progress->setWindowTitle(QStringLiteral("导出为视频"));
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    m_progress->setValue(0);
    connect(m_progress, &QProgressDialog::canceled, m_job, &ExportJob::cancel);
    // The lambda captures the dialog itself because m_progress is nulled in jobFinished; with the
    // dialog as context, the connection also ends when the dialog is deleted.
    QProgressDialog* shown = m_progress;
    connect(m_job, &ExportJob::progressed, shown, [shown](double fraction) {
        shown->setValue(static_cast<int>(std::lround(fraction * exporting::kProgressScale)));
    });
    connect(m_job, &ExportJob::finished, this, &ExportController::jobFinished);
    m_progress->show();
    m_job->start();
}

void ExportController::stop() {
    m_stopped = true;
    if (m_job != nullptr) {
        m_job->cancelAndWait();
    }
}

void ExportController::jobFinished(const ExportOutcome& outcome) {
    // The target is read before the job goes; deleteLater is used because this runs inside the
    // job's own finished signal.
    const QString target = m_job->output();
    m_job->deleteLater();
    m_job = nullptr;
    m_progress->hide();
    m_progress->deleteLater();
    m_progress = nullptr;
    // When stop() waits for the job, this runs with m_stopped already set, so only the cleanup
    // above happens.
    if (m_stopped) {
        return;  // the window is closing
    }
    switch (outcome.kind) {
        case ExportOutcome::Kind::Written: {
            QString text = QStringLiteral("录象已导出为：\n") + QDir::toNativeSeparators(target);
            // The file was still written; skipped counts the damaged parts left out.
            if (outcome.skipped > 0) {
                text += QStringLiteral("\n录象文件已损坏，部分画面没有导出。");
            }
            m_messages->show(m_window, MessageIcon::Information, QStringLiteral("信息"), text);
            break;
        }
        case ExportOutcome::Kind::Failed:
            m_messages->show(m_window, MessageIcon::Critical, QStringLiteral("错误"),
                             QStringLiteral("无法导出录象：\n") + outcome.detail);
            break;
        case ExportOutcome::Kind::Cancelled:
            break;
    }
    // A cancelled export also ends here, with no message, and playback resumes.
    emit resumeRequested();
}

}  // namespace pixvane
