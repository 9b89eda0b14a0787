#include "app/command_runner.h"

#include "app/finish_capture.h"
#include "app/recording_control.h"
#include "capture/screen_capture.h"
#include "files/format_table.h"
#include "files/picture_writer.h"
#include "platform/picture_image.h"
#include "platform/process_launcher.h"
#include "recording/playback/play_recording.h"
#include "settings/config/save_settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace pixvane {

namespace {

InstanceAnswer failure(const QString& reason) {
    return InstanceAnswer{kExitFailed, {}, (reason + QLatin1Char('\n')).toStdString()};
}

InstanceAnswer savedAt(const QString& path) {
    return InstanceAnswer{kExitDone, (path + QLatin1Char('\n')).toStdString(), {}};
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
    if (m_pending) {
        finish(failure(QStringLiteral("Pixvane 已经退出，截图没有完成。")));
    }
    for (const Done& done : m_stops) {
        done(failure(QStringLiteral("Pixvane 已经退出。")));
    }
}

void CommandRunner::setRecording(RecordingControl* recording) {
    m_recording = recording;
    if (m_recording != nullptr) {
        connect(m_recording, &RecordingControl::recordingEnded, this, [this] {
            const QString path = m_recording->recordingPath();
            std::vector<Done> stops;
            stops.swap(m_stops);
            for (const Done& done : stops) {
                done(savedAt(path));
            }
        });
    }
}

void CommandRunner::run(const CommandRequest& request, Done done) {
    switch (request.verb) {
        case CommandVerb::Capture:
            if (m_pending) {
                done(failure(QStringLiteral("另一个截图命令还没有完成。")));
                return;
            }
            m_pending = Pending{request, std::move(done)};
            if (request.delaySeconds > 0) {
                QTimer::singleShot(request.delaySeconds * 1000, this, &CommandRunner::startCapture);
            } else {
                startCapture();
            }
            return;
        case CommandVerb::Record:
            record(request, done);
            return;
        case CommandVerb::Stop:
            stop(std::move(done));
            return;
        case CommandVerb::Play: {
            const QString reason =
                openRecording(QString::fromStdString(request.path),
                              playerPath(QCoreApplication::applicationDirPath()), m_launcher);
            done(reason.isEmpty() ? InstanceAnswer{} : failure(reason));
            return;
        }
        case CommandVerb::Start:
        case CommandVerb::Help:
        case CommandVerb::Version:
            break;
    }
    done(InstanceAnswer{});
}

void CommandRunner::startCapture() {
    if (!m_pending) {
        return;
    }
    if (m_capture.isBusy()) {
        // A capture from a key is in its wait: this one follows it.
        QTimer::singleShot(50, this, &CommandRunner::startCapture);
        return;
    }
    m_waiting = true;
    switch (m_pending->request.area) {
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
    const Done done = std::move(m_pending->done);
    m_pending.reset();
    done(answer);
}

InstanceAnswer CommandRunner::writeTo(const QImage& picture, const std::string& target) const {
    const QString path = QString::fromStdString(target);
    if (target == "-") {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG")) {
            return failure(QStringLiteral("无法把图片写成 PNG。"));
        }
        return InstanceAnswer{kExitDone, png.toStdString(), {}};
    }
    PictureFormat format{};
    if (!formatForExtension(extensionOf(target), format)) {
        return failure(
            QStringLiteral("不认识文件 %1 的类型；可用的扩展名：%2").arg(path, supportedExtensions()));
    }
    const WriteOutcome outcome = writePicture(imageToPicture(picture), path, format);
    return outcome.ok ? savedAt(path)
                      : failure(QStringLiteral("图片没有保存：%1\n%2").arg(path, outcome.reason));
}

bool CommandRunner::receive(const QImage& picture) {
    if (!m_waiting) {
        return false;
    }
    const CommandRequest request = m_pending->request;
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

void CommandRunner::record(const CommandRequest& request, const Done& done) {
    if (m_recording == nullptr) {
        done(failure(QStringLiteral("这里不能录象。")));
        return;
    }
    if (m_recording->isRecording()) {
        done(failure(QStringLiteral("已经在录象了。")));
        return;
    }
    QString path = QString::fromStdString(request.path);
    if (path.isEmpty()) {
        const QString folder = QString::fromStdString(m_places.recordings);
        QDir().mkpath(folder);
        path = QDir(folder).filePath(QString::fromStdString(timeStampText()) + QStringLiteral(".exe"));
    }
    const QString reason = m_recording->startRecordingTo(path);
    done(reason.isEmpty() ? savedAt(path) : failure(reason));
}

void CommandRunner::stop(Done done) {
    if (m_recording == nullptr || !m_recording->isRecording()) {
        done(failure(QStringLiteral("没有正在进行的录象。")));
        return;
    }
    // Answered once the file is complete and plays.
    m_stops.push_back(std::move(done));
    m_recording->StopRecording();
}

}  // namespace pixvane
