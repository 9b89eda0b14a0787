#include "app/recording_control.h"

#include "app/artwork.h"
#include "app/busy_window.h"
#include "capture/screen_capture.h"
#include "platform/dialogs.h"
#include "recording/player_image/player_image.h"
#include "recording/recorder/recorder.h"
#include "settings/config/recording_settings.h"
#include "settings/config/save_settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace pixvane {

namespace {
constexpr int kBlinkMilliseconds = 500;
// However long the window takes: a user-interface thread that no longer
// turns (the program ending) must not hold a recording's thread for ever.
constexpr auto kLongestWaitForTheWindow = std::chrono::seconds(2);
}  // namespace

// Where the recorder's thread waits before its first look at the screen,
// until the window has left it: a first picture with the window in it
// would show Pixvane instead of what the user records.
class ScreenGate {
  public:
    void close() {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    // On the recorder's thread.
    void pass() {
        std::unique_lock lock(m_mutex);
        m_opened.wait_for(lock, kLongestWaitForTheWindow, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = true;
};

namespace {
// The recorder's screens, each made once the gate lets its thread through.
ScreenSourceFactory behindGate(ScreenSourceFactory screens, const std::shared_ptr<ScreenGate>& gate) {
    return [screens = std::move(screens), gate] {
        gate->pass();
        return screens();
    };
}
}  // namespace

RecordingControl::RecordingControl(QWidget& window, Dialogs& dialogs, ProgramPlaces places,
                                   ScreenSourceFactory screens)
    : QObject(&window),
      m_window(window),
      m_dialogs(dialogs),
      m_places(std::move(places)),
      m_gate(std::make_shared<ScreenGate>()),
      m_recorder(std::make_unique<Recorder>(behindGate(std::move(screens), m_gate), playerImage(),
                                            playerRuntime())) {
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setObjectName(QStringLiteral("时钟1"));
    connect(m_blinkTimer, &QTimer::timeout, this, &RecordingControl::BlinkRecordingIcon);
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    connect(m_settleTimer, &QTimer::timeout, this, [this] { m_gate->open(); });
}

RecordingControl::~RecordingControl() {
    m_gate->open();
    m_recorder->requestStop();
    m_recorder->wait();
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
    }
}

bool RecordingControl::isBusy() const { return m_recorder->isBusy(); }

int RecordingControl::passesPerSecond() const {
    int rate = readPassesPerSecond(m_places);
    const QScreen* screen = m_window.screen();
    if (screen != nullptr && screen->refreshRate() >= 1.0) {
        rate = std::min(rate, static_cast<int>(std::lround(screen->refreshRate())));
    }
    return std::max(rate, 1);
}

void RecordingControl::StartRecording() {
    if (m_recorder->isBusy()) {
        // The previous recording's file is still being written.
        m_dialogs.information(&m_window, QString(),
                              QStringLiteral("上一个录象文件还没有处理完，请稍候再开始新的录象。"));
        return;
    }
    const QString recordings = QString::fromStdString(m_places.recordings);
    if (!QFileInfo(recordings).isDir()) {
        QDir().mkpath(recordings);
    }
    FileDialogRequest request;
    request.title = QStringLiteral("请输入文件名");
    request.defaultName = QStringLiteral("未命名");
    request.folder = recordings;
    request.filters.push_back({QStringLiteral("录像文件(*.exe)"), QStringLiteral("*.exe")});
    request.defaultSuffix = QStringLiteral("exe");
    const std::optional<FileChoice> choice = m_dialogs.saveFile(&m_window, request);
    if (!choice || choice->path.isEmpty()) {
        return;
    }
    startRecordingTo(choice->path, [this](const QString& why) {
        if (!why.isEmpty()) {
            tell(why);
        }
    });
}

void RecordingControl::startRecordingTo(const QString& path, Started started) {
    if (m_recorder->isBusy()) {
        started(QStringLiteral("上一个录象文件还没有处理完，请稍候再开始新的录象。"));
        return;
    }
    RecorderCallbacks callbacks;
    // All run on the capture thread; widgets are touched on ours only.
    callbacks.started = [this] {
        QMetaObject::invokeMethod(
            this, [this] { onStarted(); }, Qt::QueuedConnection);
    };
    callbacks.finishing = [this] {
        QMetaObject::invokeMethod(
            this, [this] { onFinishing(); }, Qt::QueuedConnection);
    };
    callbacks.finished = [this](const RecordingOutcome& outcome) {
        QMetaObject::invokeMethod(
            this, [this, outcome] { onFinished(outcome); }, Qt::QueuedConnection);
    };
    m_wentToBackground = false;
    m_commandWaits = false;
    stepAside();
    m_isRecording = true;
    m_path = path;
    m_started = std::move(started);
    m_blinkTimer->start(kBlinkMilliseconds);
    emit stateChanged();
    QString refusal;
    if (!m_recorder->PrepareRecording(path, RecorderOptions{passesPerSecond()}, std::move(callbacks),
                                      &refusal)) {
        m_settleTimer->stop();
        m_gate->open();
        m_isRecording = false;
        m_blinkTimer->stop();
        showDefaultIcon();
        // Refused before anything was recorded (a name that is no regular
        // file, a folder that is not there, no thread): said at once.
        comeBackAsItWas();
        const Started tellStart = std::move(m_started);
        m_started = nullptr;
        tellStart(refusal.isEmpty() ? QStringLiteral("录象没有开始：无法启动录象线程。")
                                    : QStringLiteral("%1\n没有录象。").arg(refusal));
        // As a recording that ended at once would tell it: after this call.
        QMetaObject::invokeMethod(
            this, [this] { emit recordingEnded(); }, Qt::QueuedConnection);
    }
}

void RecordingControl::stepAside() {
    // A window already off the screen needs no time to leave it.
    const bool onScreen = m_window.isVisible() && !m_window.isMinimized();
    m_hidden = m_window.isVisible() && m_trayShown && m_trayShown();
    if (m_hidden) {
        m_window.hide();
        // Gone, whether or not the desktop says the window lost the focus:
        // whatever shows it again brings it back.
        m_wentToBackground = true;
    } else {
        m_window.setWindowState(m_window.windowState() | Qt::WindowMinimized);
    }
    if (onScreen) {
        // The desktop draws what was under the window, as after a capture's
        // stepping aside, before the recorder looks.
        m_gate->close();
        m_settleTimer->start(ScreenCapture::kSettleMilliseconds);
    }
}

void RecordingControl::comeBackMinimised() {
    if (!m_hidden) {
        return;
    }
    m_hidden = false;
    if (m_window.isVisible()) {
        return;  // brought back already, as the user wanted it
    }
    // As a stop leaves a minimised window: down, where the desktop keeps
    // minimised windows; on one that keeps none, back in its place.
    m_window.setWindowState(m_window.windowState() | Qt::WindowMinimized);
    m_window.show();
}

void RecordingControl::comeBackAsItWas() {
    if (m_hidden) {
        m_hidden = false;
        m_window.show();
        return;
    }
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
}

void RecordingControl::onStarted() {
    if (m_started) {
        const Started tellStart = std::move(m_started);
        m_started = nullptr;
        tellStart(QString());
    }
}

void RecordingControl::tell(const QString& text) {
    if (m_tell) {
        m_tell(text);
    } else {
        m_dialogs.error(&m_window, QString(), text);
    }
}

void RecordingControl::windowActivationChanged(bool active) {
    if (!active) {
        m_wentToBackground = true;
    } else if (m_wentToBackground && m_window.isVisible()) {
        // A hidden window's late activation is not the user bringing it back.
        StopRecording();
    }
}

void RecordingControl::BlinkRecordingIcon() {
    if (m_showingRecordingIcon) {
        showDefaultIcon();
        return;
    }
    m_showingRecordingIcon = true;
    showIcon(recordingIcon());
}

void RecordingControl::showDefaultIcon() {
    m_showingRecordingIcon = false;
    showIcon(programIcon());
}

void RecordingControl::showIcon(const QIcon& icon) {
    m_window.setWindowIcon(icon);
    // Qt leaves the new icon in its connection's buffer until something
    // else is sent; a minimised, idle window sends nothing else, and the
    // taskbar saw the change seconds late.
    QGuiApplication::sync();
    emit stateChanged();
}

void RecordingControl::stopForCommand() {
    m_commandWaits = true;
    StopRecording();
}

void RecordingControl::StopRecording() {
    if (!m_isRecording) {
        return;
    }
    // Stopped before its first picture: that one is still taken, at once.
    m_settleTimer->stop();
    m_gate->open();
    m_recorder->requestStop();
    m_blinkTimer->stop();
    m_isRecording = false;
    showDefaultIcon();
    comeBackMinimised();
}

void RecordingControl::onFinishing() {
    if (m_busyWindow == nullptr) {
        m_busyWindow = new BusyWindow(&m_window);
    }
    m_busyWindow->show();
    if (!m_waitCursor) {
        m_waitCursor = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

void RecordingControl::onFinished(const RecordingOutcome& outcome) {
    if (m_busyWindow != nullptr) {
        m_busyWindow->close();
        m_busyWindow->deleteLater();
        m_busyWindow = nullptr;
    }
    if (m_waitCursor) {
        m_waitCursor = false;
        QApplication::restoreOverrideCursor();
    }
    // A recording that ended by itself (a full disk, a new screen size) is
    // over for the user too.
    if (m_isRecording) {
        m_blinkTimer->stop();
        m_isRecording = false;
        showDefaultIcon();
    }
    m_settleTimer->stop();
    m_gate->open();
    const QString text = troubleText(outcome);
    m_lastTrouble = text;
    m_lastFileKept = !outcome.path.isEmpty();
    if (m_started) {
        // It never started: whoever asked is told, and only they; the
        // window comes back as it was.
        comeBackAsItWas();
        const Started tellStart = std::move(m_started);
        m_started = nullptr;
        tellStart(text.isEmpty() ? QStringLiteral("录象没有开始。") : text);
    } else {
        comeBackMinimised();
        if (!text.isEmpty() && !m_commandWaits) {
            tell(text);
        }
    }
    emit recordingEnded();
}

QString RecordingControl::troubleText(const RecordingOutcome& outcome) {
    switch (outcome.end) {
        case RecordingEnd::Stopped:
            // Kept beside a name it could not replace: where it is, and why.
            return outcome.detail;
        case RecordingEnd::CannotCreateFile:
            return QStringLiteral("%1\n没有录象。").arg(outcome.detail);
        case RecordingEnd::WriteFailed:
            // The file is gone when not even its end could be written.
            return outcome.path.isEmpty()
                       ? QStringLiteral("录象文件写入失败，录象已停止，没有留下文件。\n%1")
                             .arg(outcome.detail)
                       : QStringLiteral("录象文件写入失败，录象已停止：%1\n%2\n文件中已写完的部分可以播放。")
                             .arg(outcome.path, outcome.detail);
        case RecordingEnd::ScreenSizeChanged:
            return QStringLiteral("屏幕大小改变了，录象已停止：%1\n改变之前的画面已保存，可以播放。")
                .arg(outcome.path);
        case RecordingEnd::CannotReadScreen:
            return QStringLiteral("无法读取屏幕的内容，录象已停止。\n%1").arg(outcome.detail);
        case RecordingEnd::DesktopEnded:
            return QStringLiteral("录象已停止：%1\n录下的部分已保存，可以播放：%2")
                .arg(outcome.detail, outcome.path);
        case RecordingEnd::ScreenNotRecordable:
            return QStringLiteral("屏幕太大，无法录象。\n%1").arg(outcome.detail);
    }
    return QString();
}

void RecordingControl::finishBeforeExit() {
    StopRecording();
    if (!m_recorder->isBusy()) {
        return;
    }
    onFinishing();
    while (m_recorder->isBusy()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(10);
    }
    m_recorder->wait();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace pixvane
