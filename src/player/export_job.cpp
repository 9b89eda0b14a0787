#include "player/export_job.h"

#include "player/export_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pixvane {

namespace {

constexpr int kGraceMilliseconds = 3000;  // for the helper to tidy up when asked to stop

QLatin1String latin(std::string_view text) {
    return QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ExportJob::ExportJob(QString exporter, QString recording, QString output, QObject* parent)
    : QObject(parent),
      m_exporter(std::move(exporter)),
      m_recording(std::move(recording)),
      m_output(std::move(output)) {
    m_killTimer.setSingleShot(true);
    connect(&m_killTimer, &QTimer::timeout, &m_process, &QProcess::kill);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ExportJob::readProgress);
    connect(&m_process, &QProcess::finished, this, &ExportJob::conclude);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            conclude(-1, QProcess::CrashExit);
        }
    });
}

ExportJob::~ExportJob() {
    if (isRunning()) {
        cancelAndWait();
    }
}

void ExportJob::start() {
    m_process.start(m_exporter, {latin(exporting::kProgressOption), m_recording, m_output});
}

void ExportJob::cancel() {
    if (!isRunning() || m_cancelled) {
        return;
    }
    m_cancelled = true;
    m_process.terminate();
    m_killTimer.start(kGraceMilliseconds);
}

void ExportJob::cancelAndWait() {
    cancel();
    if (!m_process.waitForFinished(kGraceMilliseconds)) {
        m_process.kill();
        m_process.waitForFinished(kGraceMilliseconds);
    }
    if (!m_concluded) {
        conclude(m_process.exitCode(), m_process.exitStatus());
    }
}

void ExportJob::readProgress() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        const auto number = [&line](std::string_view prefix) {
            return line.mid(static_cast<qsizetype>(prefix.size())).toInt();
        };
        if (line.startsWith(exporting::kProgressLine.data())) {
            emit progressed(static_cast<double>(number(exporting::kProgressLine)) /
                            exporting::kProgressScale);
        } else if (line.startsWith(exporting::kSkippedLine.data())) {
            m_skipped = number(exporting::kSkippedLine);
        }
    }
}

void ExportJob::conclude(int exitCode, QProcess::ExitStatus status) {
    if (m_concluded) {
        return;
    }
    m_concluded = true;
    m_killTimer.stop();
    readProgress();
    ExportOutcome outcome;
    outcome.skipped = m_skipped;
    if (status == QProcess::NormalExit && exitCode == exporting::kExitWritten) {
        outcome.kind = ExportOutcome::Kind::Written;
    } else {
        if (m_cancelled) {
            outcome.kind = ExportOutcome::Kind::Cancelled;
        } else {
            outcome.kind = ExportOutcome::Kind::Failed;
            const QStringList lines = QString::fromLocal8Bit(m_process.readAllStandardError())
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            outcome.detail =
                m_process.error() == QProcess::FailedToStart
                    ? m_process.errorString()
                    : (lines.isEmpty() ? QStringLiteral("pixvane-export ended with code %1").arg(exitCode)
                                       : lines.last());
        }
    }
    emit finished(outcome);
}

ExporterPlaces exporterPlaces() {
    // applicationFilePath() reads /proc/self/exe: the file that runs, which
    // is a recording when a recording plays itself.
    return {QCoreApplication::applicationFilePath(), QStringLiteral(PIXVANE_INSTALLED_BINDIR),
            qEnvironmentVariable("PATH")};
}

QString findExporter(const ExporterPlaces& places) {
    const QString name = QStringLiteral("pixvane-export");
    // A recording is the player itself, so the folder of the file that runs
    // is the program's only when the player runs as itself, or one folder up
    // for a recording in the program's recordings folder. A recording kept
    // anywhere else finds the exporter where the programs are installed, or
    // on the PATH.
    const QDir own = QFileInfo(places.runningExecutable).absoluteDir();
    QStringList folders{own.absolutePath(), QFileInfo(own.absolutePath()).absolutePath()};
    if (!places.installedBinDir.isEmpty()) {
        folders << places.installedBinDir;
    }
    for (const QString& folder : places.searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Only absolute entries: an empty or relative one would mean the
        // folder the player happened to be started in.
        if (QDir::isAbsolutePath(folder)) {
            folders << folder;
        }
    }
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        // A folder of that name is "executable" too.
        if (candidate.isFile() && candidate.isExecutable()) {
            return candidate.absoluteFilePath();
        }
    }
    return {};
}

QString findExporter() { return findExporter(exporterPlaces()); }

}  // namespace pixvane
