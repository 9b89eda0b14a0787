#include "app/command_runner.h"

#include "app/finish_capture.h"
#include "app/recording_control.h"
#include "capture/screen_capture.h"
#include "files/format_table.h"
#include "files/picture_writer.h"
#include "platform/file_name.h"
#include "platform/process_launcher.h"
#include "recording/playback/play_recording.h"
#include "settings/config/save_settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace pixvane {

namespace {

InstanceAnswer failure(const QString& reason) {
    return InstanceAnswer{kExitFailed, {}, (reason + QLatin1Char('\n')).toStdString()};
}

// The path as the user gave it, byte for byte.
InstanceAnswer savedAt(const QString& path) {
    return InstanceAnswer{kExitDone, (bytesOfFileName(path) + '\n').toStdString(), {}};
}

QString supportedExtensions() {
    QStringList names;
    for (const FormatEntry& entry : formatTable()) {
        names << QString::fromUtf8(entry.extension);
    }
    return names.join(QLatin1Char(' '));
}

}  // namespace

CommandRunner::CommandRunner(ProgramPlaces places, ScreenCapture& capture, ProcessLauncher& launcher,
                             QObject* parent)
    : QObject(parent), m_places(std::move(places)), m_capture(capture), m_launcher(launcher) {}

CommandRunner::~CommandRunner() {
    const InstanceAnswer gone = failure(QStringLiteral("Pixvane 已经退出，命令没有完成。"));
    if (m_waiting && m_currentCancelled) {
        m_queue.pop_front();
    }
    for (std::vector<Pending>* waiting : {&m_delayed, &m_stops}) {
        for (const Pending& pending : *waiting) {
            pending.done(gone);
        }
    }
    for (const Pending& pending : m_queue) {
        pending.done(gone);
    }
    if (m_recordStart) {
        m_recordStart->done(gone);
    }
}

void CommandRunner::setRecording(RecordingControl* recording) {
    m_recording = recording;
    if (m_recording != nullptr) {
        connect(m_recording, &RecordingControl::recordingEnded, this, [this] {
            const QString path = m_recording->recordingPath();
            const QString trouble = m_recording->lastTrouble();
            // The file plays when it is there; what went wrong is said
            // either way, and no file at all is a failure.
            InstanceAnswer answer = savedAt(path);
            if (!trouble.isEmpty()) {
                answer = m_recording->lastFileKept()
                             ? InstanceAnswer{kExitDone, answer.output,
                                              (trouble + QLatin1Char('\n')).toStdString()}
                             : failure(trouble);
            }
            std::vector<Pending> stops;
            stops.swap(m_stops);
            for (const Pending& pending : stops) {
                pending.done(answer);
            }
        });
    }
}

CommandRunner::Ticket CommandRunner::run(const CommandRequest& request, Done done) {
    const Ticket ticket = m_nextTicket++;
    switch (request.verb) {
        case CommandVerb::Capture:
            if (request.delaySeconds > 0) {
                m_delayed.push_back(Pending{ticket, request, std::move(done)});
                QTimer::singleShot(request.delaySeconds * 1000, this, [this, ticket] {
                    const auto delayed =
                        std::find_if(m_delayed.begin(), m_delayed.end(),
                                     [ticket](const Pending& p) { return p.ticket == ticket; });
                    if (delayed != m_delayed.end()) {
                        Pending pending = std::move(*delayed);
                        m_delayed.erase(delayed);
                        enqueue(std::move(pending));
                    }
                });
            } else {
                enqueue(Pending{ticket, request, std::move(done)});
            }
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
            done(reason.isEmpty() ? InstanceAnswer{} : failure(reason));
            return ticket;
        }
        case CommandVerb::Start:
        case CommandVerb::Help:
        case CommandVerb::Version:
            break;
    }
    done(InstanceAnswer{});
    return ticket;
}

void CommandRunner::cancel(Ticket ticket) {
    const auto same = [ticket](const Pending& pending) { return pending.ticket == ticket; };
    std::erase_if(m_delayed, same);
    std::erase_if(m_stops, same);
    if (m_recordStart && m_recordStart->ticket == ticket) {
        // Asked for by someone who no longer waits to hear that it started.
        m_recordStart.reset();
        if (m_recording != nullptr) {
            m_recording->StopRecording();
        }
        return;
    }
    if (m_waiting && !m_queue.empty() && m_queue.front().ticket == ticket) {
        m_currentCancelled = true;
        // A selection nobody will see the end of is taken off the screen; a
        // full or window capture is in its short wait and ends by itself.
        m_capture.cancelRegionSelection();
        return;
    }
    std::erase_if(m_queue, same);
}

void CommandRunner::enqueue(Pending pending) {
    if (m_queue.size() >= kMostQueuedCaptures) {
        pending.done(failure(
            QStringLiteral("排队等待的截图命令太多了（%1 个），这一个没有执行。").arg(kMostQueuedCaptures)));
        return;
    }
    m_queue.push_back(std::move(pending));
    startNext();
}

void CommandRunner::startNext() {
    if (m_waiting || m_queue.empty()) {
        return;
    }
    if (m_capture.isBusy()) {
        // A capture from a key is in its wait: this one follows it.
        QTimer::singleShot(50, this, &CommandRunner::startNext);
        return;
    }
    m_waiting = true;
    m_currentCancelled = false;
    switch (m_queue.front().request.area) {
        case CaptureArea::Full:
            m_capture.CaptureFullScreen(ScreenCapture::Settle::OnlyAfterSteppingAside);
            break;
        case CaptureArea::Window:
            m_capture.CaptureActiveWindow(ScreenCapture::Settle::OnlyAfterSteppingAside);
            break;
        case CaptureArea::Region:
            m_capture.BeginRegionCapture(ScreenCapture::RegionStart::FromOutside);
            break;
    }
}

void CommandRunner::finish(const InstanceAnswer& answer) {
    m_waiting = false;
    Pending done = std::move(m_queue.front());
    m_queue.pop_front();
    if (!m_currentCancelled) {
        done.done(answer);
    }
    m_currentCancelled = false;
    // The next capture starts once this one's signal has been handled by
    // everyone listening to it.
    if (!m_queue.empty()) {
        QTimer::singleShot(0, this, &CommandRunner::startNext);
    }
}

InstanceAnswer CommandRunner::writeTo(const QImage& picture, const std::string& target) const {
    const QString path = fileNameFromBytes(target);
    if (target == "-") {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG")) {
            return failure(QStringLiteral("无法把图片写成 PNG。"));
        }
        return InstanceAnswer{kExitDone, png.toStdString(), {}};
    }
    if (QFileInfo(path).isDir()) {
        return failure(QStringLiteral("%1 是一个文件夹；请在 -o 后面给出图片文件的名字。").arg(path));
    }
    PictureFormat format{};
    if (!formatForExtension(extensionOf(target), format)) {
        return failure(
            QStringLiteral("不认识文件 %1 的类型；可用的扩展名：%2").arg(path, supportedExtensions()));
    }
    const WriteOutcome outcome = writePicture(picture, path, format);
    return outcome.ok ? savedAt(path)
                      : failure(QStringLiteral("图片没有保存：%1\n%2").arg(path, outcome.reason));
}

bool CommandRunner::receive(const QImage& picture) {
    if (!m_waiting) {
        return false;
    }
    if (m_currentCancelled) {
        finish(InstanceAnswer{});  // nobody to give it to
        return true;
    }
    const CommandRequest request = m_queue.front().request;
    if (request.clipboard) {
        emit pictureForClipboard(picture);
    }
    bool forWindow = request.show;
    InstanceAnswer answer;
    if (!request.path.empty()) {
        answer = writeTo(picture, request.path);
    } else {
        // Where the options say: saved at once, or the main window's picture.
        const CaptureCompletion completion = FinishCapture(picture, m_places);
        if (!completion.savedPath.isEmpty()) {
            answer = savedAt(completion.savedPath);
        } else if (!completion.unsavedText.isEmpty()) {
            answer = failure(completion.unsavedText);
        } else {
            forWindow = true;
        }
    }
    if (forWindow) {
        emit pictureForWindow(picture, request.show);
    }
    finish(answer);
    return true;
}

bool CommandRunner::receiveFailure(const QString& reason) {
    if (!m_waiting) {
        return false;
    }
    finish(failure(reason));
    return true;
}

void CommandRunner::receiveCancel() {
    if (m_waiting) {
        finish(InstanceAnswer{kExitCancelled, {}, {}});
    }
}

void CommandRunner::receiveNoWindow() {
    if (m_waiting) {
        finish(failure(QStringLiteral("没有活动的窗口，可以改用区域截图（capture region）。")));
    }
}

void CommandRunner::record(Ticket ticket, const CommandRequest& request, Done done) {
    if (m_recording == nullptr) {
        done(failure(QStringLiteral("这里不能录象。")));
        return;
    }
    if (m_recording->isRecording() || m_recordStart) {
        done(failure(QStringLiteral("已经在录象了。")));
        return;
    }
    QString path = fileNameFromBytes(request.path);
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
        if (!m_recordStart || m_recordStart->ticket != ticket) {
            return;
        }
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
