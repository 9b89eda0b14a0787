#include "player/player_window.h"

#include "floating/float_when_mapped.h"
#include "player/clock_text.h"
#include "player/export_controller.h"
#include "player/info_panel.h"
#include "player/player_board.h"
#include "player/recording_loader.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <new>

namespace pixvane {

namespace {

// The smallest window the information panel fits in.
constexpr QSize kLeastWindow(380, 250);
// How long a window just shown may take to learn which screen it is on.
constexpr int kScreenWait = 400;

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

QSize floatingPlayerSize(QSize recording, const QScreen& screen) {
    const QSizeF room = screen.availableSize();
    const QSizeF own = QSizeF(recording) / screen.devicePixelRatio();
    if (own.isEmpty() || room.isEmpty()) {
        return kLeastWindow;
    }
    const double scale = std::min({1.0, room.width() / own.width(), room.height() / own.height()});
    return (own * scale).toSize().expandedTo(kLeastWindow).boundedTo(room.toSize());
}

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
    m_panel = new InfoPanel(this);
    connect(m_panel, &InfoPanel::closeClicked, this, [this] { end(player::kExitFinished); });

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PlayerWindow::tick);

    // On the picture and the panel alike: they pass the right click up.
    m_exportAction = new QAction(QStringLiteral("导出为视频…"), this);
    m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_exportAction->setEnabled(false);
    connect(m_exportAction, &QAction::triggered, this, &PlayerWindow::exportVideo);
    addAction(m_exportAction);
    m_export = new ExportController(this, m_environment.messages, m_environment.exporter,
                                    m_environment.chooseExportTarget);
    connect(m_export, &ExportController::pauseRequested, this, &PlayerWindow::pause);
    connect(m_export, &ExportController::resumeRequested, this, &PlayerWindow::resume);

    // Fitted, a recording larger than the window is scaled down into it; at
    // its own size, one frame pixel per screen pixel, it scrolls. Which one
    // comes first depends on the recording and the screen (play()); the
    // user's choice here holds from then on.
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

void PlayerWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    applyScale();
    m_panel->placeInCorner();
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

void PlayerWindow::start(const QString& path, const QString& shownName) {
    if (m_state != State::Idle) {
        return;
    }
    m_path = path;
    m_panel->setFileName(shownName);
    setWindowTitle(shownName);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<LoadRefusal> refusal =
        loadRecording(path, m_environment.physicalMemory, m_file, m_reader);
    // Off before any message, which is read with the normal pointer.
    QGuiApplication::restoreOverrideCursor();
    if (refusal) {
        refuse(refusal->kind == LoadRefusal::Kind::NotARecording ? player::kExitNotARecording
                                                                 : player::kExitCannotPlay,
               refusal->text);
        return;
    }
    play();
}

void PlayerWindow::refuse(int exitCode, const QString& text) {
    m_state = State::Ended;
    m_timer.stop();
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
    m_panel->setTotal(wholeSeconds(m_reader.duration()));

    if (onWayland()) {
        // The desktop places windows here, and a tiling one ignores a
        // maximised window: the player asks for the recording's own size
        // instead, within the screen, and to float. Which screen is known
        // only once the window is on it, shown small: the desktop says so
        // at once when it put the window on another screen than ours.
        m_awaitingScreen = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &PlayerWindow::placeOnScreen,
                Qt::UniqueConnection);
        QTimer::singleShot(kScreenWait, this, &PlayerWindow::placeOnScreen);
        show();
    } else {
        // On the monitor the pointer is on, where the user is looking.
        if (const QScreen* monitor = QGuiApplication::screenAt(QCursor::pos())) {
            move(monitor->availableGeometry().topLeft());
        }
        showMaximized();
    }
    const QScreen* shownOn = screen();
    chooseFirstScale(shownOn);
    m_playback =
        std::make_unique<Playback>(m_reader, frameIntervalFor(shownOn ? shownOn->refreshRate() : 0.0));
    applyScale();
    m_state = State::Playing;
    m_startTick = m_environment.clock();
    m_exportAction->setEnabled(true);
    tick();
}

void PlayerWindow::chooseFirstScale(const QScreen* shownOn) {
    // One frame pixel per screen pixel whenever the recording fits the
    // screen, although the maximised window is smaller than the screen by
    // its frame and the desktop's panels: a recording of this very screen
    // then scrolls by a few rows instead of blurring every text in it. Only
    // a larger one, which could never be seen whole, is fitted at first.
    bool fitsScreen = true;
    if (shownOn != nullptr) {
        const QSizeF screenPixels = QSizeF(shownOn->geometry().size()) * shownOn->devicePixelRatio();
        fitsScreen = m_reader.width() <= qRound(screenPixels.width()) &&
                     m_reader.height() <= qRound(screenPixels.height());
    }
    (fitsScreen ? m_actualSizeAction : m_fitAction)->setChecked(true);
}

void PlayerWindow::placeFloating() {
    if (const QScreen* monitor = screen()) {
        // Shown again, so that the desktop places it anew at this size
        // (centred, on sway).
        hide();
        if (!m_floatRequest.isNull()) {
            m_floatRequest->letResize();
            m_floatRequest = nullptr;
        }
        resize(floatingPlayerSize(QSize(m_reader.width(), m_reader.height()), *monitor));
    }
    show();
}

void PlayerWindow::placeOnScreen() {
    if (!m_awaitingScreen) {
        return;
    }
    m_awaitingScreen = false;
    placeFloating();
    chooseFirstScale(screen());
    applyScale();
}

void PlayerWindow::pause() {
    if (m_state != State::Playing) {
        return;
    }
    m_pausedAt = elapsed();
    m_timer.stop();
    m_state = State::Paused;
    // Waiting for an export: no second one meanwhile.
    m_exportAction->setEnabled(false);
}

void PlayerWindow::resume() {
    if (m_state != State::Paused) {
        return;
    }
    m_startTick = m_environment.clock() - m_pausedAt;
    m_state = State::Playing;
    m_exportAction->setEnabled(true);
    tick();
}

void PlayerWindow::exportVideo() {
    if (m_state == State::Playing) {
        m_export->exportRecording(m_path);
    }
}

ExportJob* PlayerWindow::exportJob() const { return m_export->job(); }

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
    m_panel->setCurrent(wholeSeconds(milliseconds));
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
    m_export->stop();
    emit finished(exitCode);
}

void PlayerWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing maps the window anew, and the desktop places it anew.
    // Tiling desktops tile a window into a third of the screen or less (see
    // FloatWhenMapped), where a recording of a whole screen shows a few
    // hundred pixels wide.
    if (onWayland() && !event->spontaneous() && windowHandle() != nullptr && m_floatRequest.isNull()) {
        m_floatRequest = new FloatWhenMapped(*this);
    }
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
    end(player::kExitFinished);
    event->accept();
}

}  // namespace pixvane
