#pragma once

// ExportJob: one export of the playing recording by pixvane-export, run as a
// process of its own so that the player stays responsive and never links the
// video encoders. Progress comes from the helper's progress lines; cancel
// asks it to stop (SIGTERM) and kills it if it does not. The helper writes
// the video to a file without a name until it is complete where the file
// system allows (see export_protocol.h), so a helper that ends early leaves
// nothing behind.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace pixvane {

struct ExportOutcome {
    enum class Kind { Written, Failed, Cancelled };
    Kind kind = Kind::Failed;
    QString detail;   // why it failed: the helper's own words
    int skipped = 0;  // damaged parts of the recording left out
};

class ExportJob : public QObject {
    Q_OBJECT
  public:
    ExportJob(QString exporter, QString recording, QString output, QObject* parent = nullptr);
    ~ExportJob() override;

    void start();
    // Asks the helper to stop; finished(Cancelled) follows unless it had
    // already written the video.
    void cancel();
    // cancel(), then waits for the helper to end (at most a few seconds
    // before it is killed); finished() has been emitted when this returns.
    void cancelAndWait();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    const QString& output() const { return m_output; }

  signals:
    void progressed(double fraction);
    void finished(const ExportOutcome& outcome);

  private:
    void readProgress();
    void conclude(int exitCode, QProcess::ExitStatus status);

    QString m_exporter;
    QString m_recording;
    QString m_output;
    QProcess m_process;
    QTimer m_killTimer;
    QByteArray m_pending;  // a progress line not yet complete
    int m_skipped = 0;
    bool m_cancelled = false;
    bool m_concluded = false;
};

// Where pixvane-export is looked for.
struct ExporterPlaces {
    QString runningExecutable;  // the file this process runs (/proc/self/exe)
    QString installedBinDir;    // where the build installs its programs; empty: none
    QString searchPath;         // $PATH
};
ExporterPlaces exporterPlaces();

// pixvane-export beside the file that runs, one folder up (a recording kept
// in the program's own recordings folder plays from there), in the installed
// programs' folder, or in an absolute folder on the PATH: the first regular
// executable file of that name, or empty when there is none.
QString findExporter(const ExporterPlaces& places);
QString findExporter();

}  // namespace pixvane
