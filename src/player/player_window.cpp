#include "player/player_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "player/clock_text.h"
#include "player/close_button.h"
#include "player/export_protocol.h"
#include "player/player_board.h"
#include "recording/format/recording_file.h"

namespace pixvane {

namespace {

// The author credit that follows the product name in the panel's title.
const QString kTitle = QStringLiteral("Pixvane Pixvane 团队");

QString sizeText(int width, int height) { return QStringLiteral("%1 × %2").arg(width).arg(height); }

// The player's own executable, which holds the recording it plays.
const QString kOwnFile = QStringLiteral("/proc/self/exe");

}  // namespace

PlayerClock steadyPlayerClock() {
    return [] {
        return std::chrono::duration_cast<PlaybackTime>(std::chrono::steady_clock::now().time_since_epoch());
    };
}

PlayerWindow::PlayerWindow(PlayerEnvironment environment, QWidget* parent)
    : QWidget(parent), m_environment(std::move(environment)) {
    resize(380, 250);

    // The board in a view that scrolls when the recording is shown at its
    // own size and does not fit; the panel floats over it.
    m_view = new QScrollArea(this);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setGeometry(rect());
    m_board = new PlayerBoard;
    m_board->setGeometry(0, 0, 64, 40);
    m_view->setWidget(m_board);
    buildPanel();

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PlayerWindow::tick);

    // On the picture and the panel alike: they pass the right click up.
    m_exportAction = new QAction(QStringLiteral("导出为视频…"), this);
    m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_exportAction->setEnabled(false);
    connect(m_exportAction, &QAction::triggered, this, &PlayerWindow::exportVideo);
    addAction(m_exportAction);

    // A recording larger than the window is fitted into it; at its own
    // size, one frame pixel per screen pixel, it scrolls.
    auto* sizes = new QActionGroup(this);
    m_fitAction = new QAction(QStringLiteral("适合窗口大小"), sizes);
    m_actualSizeAction = new QAction(QStringLiteral("实际大小（1:1）"), sizes);
    for (QAction* action : {m_fitAction, m_actualSizeAction}) {
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, &PlayerWindow::applyScale);
    }
    m_fitAction->setChecked(true);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addActions({separator, m_fitAction, m_actualSizeAction});
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

PlayerWindow::~PlayerWindow() = default;

void PlayerWindow::buildPanel() {
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("图片框1"));
    m_panel->setFrameShape(QFrame::Box);
    m_panel->setAutoFillBackground(true);
    QFont small = m_panel->font();
    small.setPixelSize(12);
    m_panel->setFont(small);
    m_panel->setGeometry(96, 8, 221, 79);

    const auto label = [this](const char* name, const QString& text, QRect geometry) {
        auto* made = new QLabel(text, m_panel);
        made->setObjectName(QString::fromUtf8(name));
        made->setGeometry(geometry);
        return made;
    };
    m_titleLabel = label("标签6", kTitle, {0, 0, 151, 21});
    m_titleLabel->setContentsMargins(4, 0, 0, 0);
    m_titleLabel->setAutoFillBackground(true);
    QPalette titleColours = m_titleLabel->palette();
    titleColours.setColor(QPalette::Window, titleColours.color(QPalette::Highlight));
    titleColours.setColor(QPalette::WindowText, titleColours.color(QPalette::HighlightedText));
    m_titleLabel->setPalette(titleColours);
    m_titleLabel->setCursor(Qt::SizeAllCursor);
    m_titleLabel->installEventFilter(this);
    m_fileLabel = label("标签1", QStringLiteral("文件名："), {16, 22, 190, 18});
    m_totalLabel = label("标签2", QStringLiteral("总时间：00:00"), {16, 40, 86, 16});
    m_currentCaption = label("标签10", QStringLiteral("当前时间："), {111, 40, 57, 16});
    m_currentLabel = label("标签4", QStringLiteral("00:00"), {170, 40, 40, 16});

    m_closeButton = new CloseButton(m_panel);
    m_closeButton->setObjectName(QStringLiteral("图形按钮1"));
    m_closeButton->setGeometry(184, 0, 18, 18);
    connect(m_closeButton, &CloseButton::clicked, this, [this] { end(player::kExitFinished); });

    m_progress = new QProgressBar(m_panel);
    m_progress->setObjectName(QStringLiteral("进度条1"));
    m_progress->setGeometry(13, 56, 195, 14);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
}

void PlayerWindow::placePanel() {
    m_panel->move(width() - m_panel->width() - 20, height() - m_panel->height() - 40);
}

void PlayerWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    applyScale();
    placePanel();
}

void PlayerWindow::applyScale() {
    if (!m_playback) {
        return;
    }
    const double ratio = devicePixelRatioF();
    const double width = m_reader.width();
    const double height = m_reader.height();
    const double roomWidth = m_view->width() * ratio;
    const double roomHeight = m_view->height() * ratio;
    double scale = 1.0;
    if (m_fitAction->isChecked() && (width > roomWidth || height > roomHeight) && roomWidth >= 1 &&
        roomHeight >= 1) {
        scale = std::min(roomWidth / width, roomHeight / height);
    }
    m_board->setScale(scale);
}

bool PlayerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_titleLabel) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (mouse == nullptr) {
        return false;
    }
    const QPoint at = mapFromGlobal(mouse->globalPosition().toPoint());
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragOffset = at - m_panel->pos();
                return true;
            }
            return false;
        case QEvent::MouseMove:
            if (m_dragging && (mouse->buttons() & Qt::LeftButton)) {
                // The panel follows the mouse but stays inside the window.
                const QPoint wanted = at - m_dragOffset;
                m_panel->move(std::clamp(wanted.x(), 0, std::max(0, width() - m_panel->width())),
                              std::clamp(wanted.y(), 0, std::max(0, height() - m_panel->height())));
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (mouse->button() == Qt::LeftButton && m_dragging) {
                m_dragging = false;
                return true;
            }
            return false;
        default:
            return false;
    }
}

void PlayerWindow::start(const QString& path, const QString& shownName) {
    if (m_state != State::Idle) {
        return;
    }
    m_path = path;
    m_shownName = shownName;
    m_fileLabel->setText(QStringLiteral("文件名：") + shownName);
    setWindowTitle(shownName);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_waitCursor = true;
    const bool loaded = load(path);
    restoreCursor();
    if (loaded) {
        play();
    }
}

bool PlayerWindow::load(const QString& path) {
    ReadError error = ReadError::None;
    try {
        RecordingFileBytes file = readRecordingFile(QFile::encodeName(path).toStdString());
        switch (file.status) {
            case RecordingFileStatus::Ok:
                break;
            case RecordingFileStatus::OutOfMemory:
                refuse(player::kExitCannotPlay, QStringLiteral("内存不足，无法播放录象文件"));
                return false;
            default:
                refuse(player::kExitNotARecording, QStringLiteral("错误的文件!"));
                return false;
        }
        m_file = std::move(file.bytes);
        error = m_reader.open(m_file, playerReaderLimits(m_environment.physicalMemory));
    } catch (const std::bad_alloc&) {
        error = ReadError::OutOfMemory;
    }
    switch (error) {
        case ReadError::None:
            return true;
        case ReadError::NoPlayerRuntime:
        case ReadError::NoSectionMarker:
            refuse(player::kExitNotARecording, QStringLiteral("错误的文件!"));
            return false;
        case ReadError::BadScreenSize: {
            const int w = m_reader.width();
            const int h = m_reader.height();
            const bool untrustworthy =
                judgeScreenSize(w, h, m_environment.physicalMemory) != ScreenSizeVerdict::TooLargeForMemory;
            refuse(player::kExitCannotPlay,
                   (untrustworthy ? QStringLiteral("录象文件的画面尺寸不可信：")
                                  : QStringLiteral("录象文件的画面太大，本机内存不够播放：")) +
                       sizeText(w, h));
            return false;
        }
        case ReadError::OutOfMemory:
            refuse(player::kExitCannotPlay, QStringLiteral("内存不足，无法播放录象文件"));
            return false;
    }
    return false;
}

void PlayerWindow::restoreCursor() {
    if (m_waitCursor) {
        m_waitCursor = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

void PlayerWindow::refuse(int exitCode, const QString& text) {
    m_state = State::Ended;
    m_timer.stop();
    restoreCursor();  // the message is read with the normal pointer
    // Refused before anything was shown: no empty window stays behind the
    // message, which opens where the user is looking instead
    // (PlayerMessages). Refused while playing, what was shown stays.
    if (!m_playback) {
        hide();
    }
    m_environment.messages->show(this, MessageIcon::Critical, QString(), text);
    emit finished(exitCode);
}

void PlayerWindow::play() {
    const int w = m_reader.width();
    const int h = m_reader.height();
    m_board->setFrame(m_reader.pixels(), w, h);
    m_board->move(0, 0);
    m_panel->raise();

    const std::int32_t totalSeconds = wholeSeconds(m_reader.duration());
    m_totalLabel->setText(QStringLiteral("总时间：") + QString::fromStdString(clockText(totalSeconds)));
    // A range of 0 to 0 would turn the bar into a busy indicator.
    m_progress->setRange(0, std::max(totalSeconds, 1));
    m_progress->setValue(0);

    // On the monitor the pointer is on, where the user is looking.
    if (const QScreen* monitor = QGuiApplication::screenAt(QCursor::pos())) {
        move(monitor->availableGeometry().topLeft());
    }
    showMaximized();
    const QScreen* shownOn = screen();
    m_playback =
        std::make_unique<Playback>(m_reader, frameIntervalFor(shownOn ? shownOn->refreshRate() : 0.0));
    applyScale();
    m_state = State::Playing;
    m_startTick = m_environment.clock();
    m_exportAction->setEnabled(true);
    tick();
}

void PlayerWindow::pause() {
    if (m_state != State::Playing) {
        return;
    }
    m_pausedAt = elapsed();
    m_timer.stop();
    m_state = State::Paused;
}

void PlayerWindow::resume() {
    if (m_state != State::Paused) {
        return;
    }
    m_startTick = m_environment.clock() - m_pausedAt;
    m_state = State::Playing;
    tick();
}

QString PlayerWindow::exportSource() const {
    // The helper cannot read our /proc/self; the same file is ours by pid.
    if (m_path == kOwnFile) {
        return QStringLiteral("/proc/%1/exe").arg(QCoreApplication::applicationPid());
    }
    return QFileInfo(m_path).absoluteFilePath();
}

QString PlayerWindow::suggestedExportTarget() const {
    const QFileInfo recording(m_path == kOwnFile ? QCoreApplication::applicationFilePath() : m_path);
    return recording.absoluteDir().filePath(recording.completeBaseName() + QStringLiteral(".mp4"));
}

void PlayerWindow::exportVideo() {
    if (m_state != State::Playing || m_exportJob != nullptr) {
        return;
    }
    pause();
    if (m_environment.exporter.isEmpty()) {
        m_environment.messages->show(this, MessageIcon::Critical, QStringLiteral("错误"),
                                     QStringLiteral("找不到导出程序 pixvane-export，无法导出录象。"));
        resume();
        return;
    }
    const QString target = m_environment.chooseExportTarget(this, suggestedExportTarget());
    if (m_state != State::Paused) {
        return;  // closed meanwhile
    }
    if (target.isEmpty()) {
        resume();
        return;
    }
    m_exportJob = new ExportJob(m_environment.exporter, exportSource(), target, this);
    // Not modal: the window can still be closed, which stops the export.
    m_exportProgress = new QProgressDialog(QStringLiteral("正在导出录象…"), QStringLiteral("取消"), 0,
                                           exporting::kProgressScale, this);
    m_exportProgress->setObjectName(QStringLiteral("导出进度"));
    m_exportProgress->setWindowTitle(QStringLiteral("导出为视频"));
    m_exportProgress->setAutoClose(false);
    m_exportProgress->setAutoReset(false);
    m_exportProgress->setMinimumDuration(0);
    m_exportProgress->setValue(0);
    connect(m_exportProgress, &QProgressDialog::canceled, m_exportJob, &ExportJob::cancel);
    QProgressDialog* shown = m_exportProgress;
    connect(m_exportJob, &ExportJob::progressed, shown, [shown](double fraction) {
        shown->setValue(static_cast<int>(std::lround(fraction * exporting::kProgressScale)));
    });
    connect(m_exportJob, &ExportJob::finished, this, &PlayerWindow::exportFinished);
    m_exportAction->setEnabled(false);
    m_exportProgress->show();
    m_exportJob->start();
}

void PlayerWindow::exportFinished(const ExportOutcome& outcome) {
    const QString target = m_exportJob->output();
    m_exportJob->deleteLater();
    m_exportJob = nullptr;
    m_exportProgress->hide();
    m_exportProgress->deleteLater();
    m_exportProgress = nullptr;
    if (m_state != State::Paused) {
        return;  // the window is closing
    }
    m_exportAction->setEnabled(true);
    switch (outcome.kind) {
        case ExportOutcome::Kind::Written: {
            QString text = QStringLiteral("录象已导出为：\n") + QDir::toNativeSeparators(target);
            if (outcome.skipped > 0) {
                text += QStringLiteral("\n录象文件已损坏，部分画面没有导出。");
            }
            m_environment.messages->show(this, MessageIcon::Information, QStringLiteral("信息"), text);
            break;
        }
        case ExportOutcome::Kind::Failed:
            m_environment.messages->show(this, MessageIcon::Critical, QStringLiteral("错误"),
                                         QStringLiteral("无法导出录象：\n") + outcome.detail);
            break;
        case ExportOutcome::Kind::Cancelled:
            break;
    }
    resume();
}

PlaybackTime PlayerWindow::elapsed() const { return m_environment.clock() - m_startTick; }

void PlayerWindow::tick() {
    if (m_state != State::Playing) {
        return;
    }
    PlaybackStep step;
    try {
        step = m_playback->step(elapsed());
    } catch (const std::bad_alloc&) {
        // A chunk's buffers could not be had; what was shown stays.
        m_timer.stop();
        refuse(player::kExitCannotPlay, QStringLiteral("内存不足，无法继续播放录象文件"));
        return;
    }
    if (step.draw) {
        draw(*step.draw);
    }
    // The clock runs with the playback, also through a stretch in which
    // nothing was recorded: it is looked at again at every whole second.
    const PlaybackTime now = elapsed();
    showTime(now);
    if (!step.wakeAt) {
        finishPlayback();
        return;
    }
    PlaybackTime wakeAt = *step.wakeAt;
    if (wholeSeconds(m_shownMilliseconds) < wholeSeconds(m_reader.duration())) {
        wakeAt = std::min<PlaybackTime>(
            wakeAt, std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(1));
    }
    const PlaybackTime wait = wakeAt - elapsed();
    // Rounded up: a timer that fires early only steps again for nothing.
    const auto milliseconds =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, PlaybackTime(0))).count();
    // A record may lie weeks ahead; QTimer takes an int, so wake at least daily.
    constexpr std::int64_t kDay = std::int64_t{24} * 3600 * 1000;
    m_timer.start(static_cast<int>(std::min<std::int64_t>(milliseconds, kDay)));
}

void PlayerWindow::draw(const FrameChange& change) {
    m_board->showChange(change.area, change.pointer);
    m_lastShownRecord = change.time;
}

void PlayerWindow::showTime(PlaybackTime elapsed) {
    // The playback's time, but never past the end (a damaged file may have
    // records beyond its duration: those count) nor before the record shown.
    const auto playing = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    const std::int32_t end = std::max(m_reader.duration(), m_lastShownRecord);
    const auto milliseconds =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(playing, m_lastShownRecord, end));
    if (milliseconds == m_shownMilliseconds) {
        return;
    }
    m_shownMilliseconds = milliseconds;
    const std::int32_t seconds = wholeSeconds(milliseconds);
    m_progress->setValue(std::min(seconds, m_progress->maximum()));
    m_currentLabel->setText(QString::fromStdString(clockText(seconds)));
}

void PlayerWindow::finishPlayback() {
    m_state = State::Ended;
    m_timer.stop();
    m_exportAction->setEnabled(false);
    // Told at the end rather than when found: a message box in the middle
    // would stop the picture while the recording's clock runs on.
    if (m_reader.malformedChunks() > 0) {
        m_environment.messages->show(this, MessageIcon::Warning, QStringLiteral("警告"),
                                     QStringLiteral("录象文件已损坏，部分画面无法播放"));
    }
    m_environment.messages->show(this, MessageIcon::Information, QStringLiteral("信息"),
                                 QStringLiteral("文件播放完毕！"));
    emit finished(player::kExitFinished);
}

void PlayerWindow::end(int exitCode) {
    if (m_state == State::Ended) {
        return;
    }
    m_state = State::Ended;
    m_timer.stop();
    m_exportAction->setEnabled(false);
    if (m_exportJob != nullptr) {
        m_exportJob->cancelAndWait();
    }
    emit finished(exitCode);
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
    end(player::kExitFinished);
    event->accept();
}

}  // namespace pixvane
