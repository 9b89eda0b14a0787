#pragma once

// ExportController: the player's "导出为视频…". It asks where to, runs the
// ExportJob with its progress dialog `导出进度` over the window, and tells
// the user how it went. The playback waits meanwhile: the controller asks for
// a pause before it asks for the target and to resume once the export is
// over, unless the window ended in between (stop()).

#include "player/export_job.h"
#include "player/export_target_dialog.h"

#include <QObject>
#include <QString>

class QProgressDialog;
class QWidget;

namespace pixvane {

class PlayerMessages;

class ExportController : public QObject {
    Q_OBJECT
  public:
    // `window` owns the controller and carries its dialogs and messages.
    // `exporter` is pixvane-export, or empty when there is none.
    ExportController(QWidget* window, PlayerMessages* messages, QString exporter,
                     ExportTargetChooser chooseTarget);

    // Exports the recording the player was started on, `path` as it was given.
    void exportRecording(const QString& path);
    // The window ends: a running export is cancelled and waited for, and
    // nothing more is told or resumed.
    void stop();
    // The running export, if any.
    ExportJob* job() const { return m_job; }

  signals:
    void pauseRequested();
    void resumeRequested();

  private:
    void jobFinished(const ExportOutcome& outcome);

    QWidget* m_window;
    PlayerMessages* m_messages;
    QString m_exporter;
    ExportTargetChooser m_chooseTarget;
    ExportJob* m_job = nullptr;
    QProgressDialog* m_progress = nullptr;
    bool m_stopped = false;
};

}  // namespace pixvane
