/*
 * Turns each command-line request into an InstanceAnswer handed to a `done` callback, and tags
 * every request with a ticket from a counter. Captures go to the shared CaptureQueue, and their
 * queue tickets are kept so cancel can withdraw them. A record command waits in m_recordStart
 * until the recording reports whether it started. Stop commands wait in m_stops until
 * recordingEnded fires. record and stop only work after setRecording has supplied a
 * RecordingControl. The destructor answers every waiting record or stop with the program-gone
 * failure.
 */
#include "app/command_runner.h"

#include "app/recording_control.h"
#include "bridge/file_name.h"
#include "platform/process_launcher.h"
#include "recording/playback/play_recording.h"
#include "settings/config/save_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace pixvane {

namespace {

// Exit code kExitFailed with empty output; the reason gets a trailing newline and goes in the
// answer's last text field.
InstanceAnswer failure(const QString& reason) {
    return InstanceAnswer{kExitFailed, {}, (reason + QLatin1Char('\n')).toStdString()};
}

// The path as the user gave it, byte for byte.
InstanceAnswer savedAt(const QString& path) {
    return InstanceAnswer{kExitDone, (bytesOfFileName(path) + '\n').toStdString(), {}};
}

InstanceAnswer programGone() { return failure(QStringLiteral("Pixvane 已经退出，命令没有完成。")); }

// A delivered capture's own standard output wins over its saved path, and one with neither gets a
// default answer. Gone, and any value outside the switch, end in programGone.
InstanceAnswer answerFor(const CaptureOutcome& outcome) {
    switch (outcome.ended) {
        case CaptureOutcome::Ended::Delivered:
            if (!outcome.standardOutput.isEmpty()) {
                return InstanceAnswer{kExitDone, outcome.standardOutput.toStdString(), {}};
            }
            return outcome.savedPath.isEmpty() ? InstanceAnswer{} : savedAt(outcome.savedPath);
        case CaptureOutcome::Ended::Cancelled:
            return InstanceAnswer{kExitCancelled, {}, {}};
        case CaptureOutcome::Ended::NoWindow:
            return failure(QStringLiteral("没有活动的窗口，可以改用区域截图（capture region）。"));
        case CaptureOutcome::Ended::Failed:
            return failure(outcome.trouble);
        case CaptureOutcome::Ended::Gone:
            break;
    }
    return programGone();
}

}  // namespace

CommandRunner::CommandRunner(ProgramPlaces places, CaptureQueue& captures, ProcessLauncher& launcher,
                             QObject* parent)
    : QObject(parent), m_places(std::move(places)), m_captures(captures), m_launcher(launcher) {}

// Each caller still waiting for a stop or a record start is answered, so none waits on a runner
// that no longer exists.
CommandRunner::~CommandRunner() {
    const InstanceAnswer gone = programGone();
    for (const Pending& pending : m_stops) {
        pending.done(gone);
    }
    if (m_recordStart) {
        m_recordStart->done(gone);
    }
}

void CommandRunner::setRecording(RecordingControl* recording) {
    m_recording = recording;
    if (m_recording != nullptr) {
        // One answer is built per recording end and given to every waiting stop.
        connect(m_recording, &RecordingControl::recordingEnded, this, [this] {
            const QString path = m_recording->recordingPath();
            const QString trouble = m_recording->lastTrouble();
            // The file plays when it is there; what went wrong is said
            // either way, and no file at all is a failure.
            InstanceAnswer answer = savedAt(path);
            if (!trouble.isEmpty()) {
                // If the file was kept, the command counts as done: the path is the output and the
                // trouble is error text. Without a file it is a plain failure.
                answer = m_recording->lastFileKept()
                             ? InstanceAnswer{kExitDone, answer.output,
                                              (trouble + QLatin1Char('\n')).toStdString()}
                             : failure(trouble);
            }
            // The list is swapped out before the loop, so a callback that issues another stop adds
            // to the fresh list, not the one being walked.
            std::vector<Pending> stops;
            stops.swap(m_stops);
            for (const Pending& pending : stops) {
                pending.done(answer);
            }
        });
    }
}

CommandRunner::Ticket CommandRunner::run(const CommandRequest& request, Done done) {
    // Tickets start at 1 and increase, and every call takes one, even a command answered at once.
    const Ticket ticket = m_nextTicket++;
    switch (request.verb) {
        case CommandVerb::Capture:
            capture(ticket, request, std::move(done));
            return ticket;
        case CommandVerb::Record:
            record(ticket, request, std::move(done));
            return ticket;
        case CommandVerb::Stop:
            stop(ticket, std::move(done));
            return ticket;
        case CommandVerb::Play: {
            const QString reason =
                openRecording(fileNameFromBytes(request.path),
                              playerPath(QCoreApplication::applicationDirPath()), m_launcher);
            // An empty reason from openRecording is taken as success, which gives a default
            // answer.
            done(reason.isEmpty() ? InstanceAnswer{} : failure(reason));
            return ticket;
        }
        // These verbs have nothing to do here and get a default answer.
        case CommandVerb::Start:
        case CommandVerb::Help:
        case CommandVerb::Version:
            break;
    }
    done(InstanceAnswer{});
    return ticket;
}

void CommandRunner::cancel(Ticket ticket) {
    // Stops with this ticket are dropped first, so their `done` is never called.
    std::erase_if(m_stops, [ticket](const Pending& pending) { return pending.ticket == ticket; });
    const auto capture = m_captureTickets.find(ticket);
    if (capture != m_captureTickets.end()) {
        const CaptureQueue::Ticket queued = capture->second;
        // The entry is removed before the queue is told, so the capture callback's own erase finds
        // nothing.
        m_captureTickets.erase(capture);
        m_captures.cancel(queued);
        return;
    }
    if (m_recordStart && m_recordStart->ticket == ticket) {
        // Asked for by someone who no longer waits to hear that it started.
        m_recordStart.reset();
        if (m_recording != nullptr) {
            m_recording->StopRecording();
        }
    }
}

void CommandRunner::capture(Ticket ticket, const CommandRequest& request, Done done) {
    CaptureRequest asked;
    asked.area = request.area;
    asked.asker = CaptureAsker::CommandLine;
    asked.to = PictureDestination{request.path, request.clipboard, request.show};
    asked.delaySeconds = request.delaySeconds;
    // A placeholder entry goes in before take. If the queue answers synchronously, the callback
    // erases it, the find below misses, and no stale ticket is left behind.
    m_captureTickets[ticket] = 0;
    const CaptureQueue::Ticket queued =
        m_captures.take(std::move(asked), [runner = QPointer<CommandRunner>(this), ticket,
                                           done = std::move(done)](const CaptureOutcome& outcome) {
            if (runner != nullptr) {
                runner->m_captureTickets.erase(ticket);
            }
            done(answerFor(outcome));
        });
    // Answered at once (a full queue) or later.
    const auto waiting = m_captureTickets.find(ticket);
    if (waiting != m_captureTickets.end()) {
        waiting->second = queued;
    }
}

void CommandRunner::record(Ticket ticket, const CommandRequest& request, Done done) {
    if (m_recording == nullptr) {
        done(failure(QStringLiteral("这里不能录象。")));
        return;
    }
    // Only one recording at a time, and none while a previous start is still waiting for its
    // report.
    if (m_recording->isRecording() || m_recordStart) {
        done(failure(QStringLiteral("已经在录象了。")));
        return;
    }
    QString path = fileNameFromBytes(request.path);
    // With no path given, the file goes in the recordings folder, which is created if needed,
    // under a time-stamp name.
    if (path.isEmpty()) {
        const QString folder = QString::fromStdString(m_places.recordings);
        QDir().mkpath(folder);
        path = QDir(folder).filePath(QString::fromStdString(timeStampText()) + QStringLiteral(".exe"));
    } else if (QFileInfo(path).isDir()) {
        done(failure(QStringLiteral("%1 是一个文件夹；请给出录象文件的名字。").arg(path)));
        return;
    }
    // Answered once the file is made and the recording runs, or with why
    // not: a command learns of a failure from its exit code, never from a
    // box nobody may be there to close.
    m_recordStart = Pending{ticket, request, std::move(done)};
    m_recording->startRecordingTo(path, [this, ticket, path](const QString& why) {
        // A start report for a ticket that was cancelled, and so is no longer in m_recordStart, is
        // ignored.
        if (!m_recordStart || m_recordStart->ticket != ticket) {
            return;
        }
        // The callback is moved out and the slot cleared before the call, so the callback can
        // start another recording.
        const Done started = std::move(m_recordStart->done);
        m_recordStart.reset();
        started(why.isEmpty() ? savedAt(path) : failure(why));
    });
}

void CommandRunner::stop(Ticket ticket, Done done) {
    if (m_recording == nullptr || !m_recording->isRecording()) {
        done(failure(QStringLiteral("没有正在进行的录象。")));
        return;
    }
    // Answered once the file is complete and plays.
    m_stops.push_back(Pending{ticket, CommandRequest{}, std::move(done)});
    m_recording->stopForCommand();
}

}  // namespace pixvane
