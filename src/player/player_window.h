#pragma once

// PlayerWindow: the player's only window. It loads a recording
// (loadRecording), shows its frames on the board `画板1` with their timing
// (at its own size, one frame pixel per screen pixel, with scroll bars when
// the window is smaller; or smoothly scaled to fit the window: the context
// menu chooses, and a recording larger than the screen starts fitted), and keeps
// the information panel `图片框1` (InfoPanel) in its lower right corner. The
// timing is decided by Playback; this class draws, waits on a timer and
// talks to the user.
//
// A context menu on the picture and Ctrl+E export the recording to a
// standard video (ExportController); the playback waits meanwhile and goes
// on where it was.
//
// Ends by emitting finished(exit code), once: after "文件播放完毕！" (0),
// when the user closes it (0), after "错误的文件!" (1), or when the
// recording cannot be played on this machine (2).

#include "player/export_job.h"
#include "player/export_target_dialog.h"
#include "player/playback.h"
#include "player/player_messages.h"
#include "player/screen_size_rule.h"
#include "recording/format/recording_reader.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QScreen;
class QScrollArea;

namespace pixvane {

class ExportController;
class FloatWhenMapped;
class InfoPanel;
class PlayerBoard;

namespace player {
inline constexpr int kExitFinished = 0;       // played to the end, or closed by the user
inline constexpr int kExitNotARecording = 1;  // "错误的文件!"
inline constexpr int kExitCannotPlay = 2;     // screen size refused, or out of memory
}  // namespace player

// Where the desktop places windows itself: the recording whole on `screen`,
// at its own size (one frame pixel per screen pixel) where it fits the free
// area, else scaled down into it; never smaller than the panel needs.
QSize floatingPlayerSize(QSize recording, const QScreen& screen);

// A steady clock with any origin; the player only subtracts its readings.
using PlayerClock = std::function<PlaybackTime()>;
PlayerClock steadyPlayerClock();

// What the window takes from its surroundings; tests put in their own.
struct PlayerEnvironment {
    PlayerMessages* messages = nullptr;  // required
    PlayerClock clock = steadyPlayerClock();
    std::uint64_t physicalMemory = pixvane::physicalMemory();  // 0: unknown
    QString exporter = findExporter();                         // pixvane-export; empty when there is none
    ExportTargetChooser chooseExportTarget = qtExportTargetChooser();
};

class PlayerWindow : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerWindow(PlayerEnvironment environment, QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // Loads the recording at `path` (its own bytes, under the wait cursor) and
    // plays it; `shownName` follows "文件名：" in `标签1`. Call once, from the
    // event loop: the window may end (finished) before this returns.
    void start(const QString& path, const QString& shownName);

    // Applies the records that are due and draws when it is time; the
    // window's timer calls it. Tests with a clock of their own call it too.
    void tick();

    PlayerBoard* board() const { return m_board; }
    // The running playback (timing figures), or none before it starts.
    const Playback* playback() const { return m_playback.get(); }
    const RecordingReader& reader() const { return m_reader; }
    bool hasEnded() const { return m_state == State::Ended; }
    bool isPaused() const { return m_state == State::Paused; }

    // "导出为视频…": asks for the target, then exports while the playback
    // waits. The context menu and Ctrl+E call it.
    void exportVideo();
    QAction* exportAction() const { return m_exportAction; }
    // The context menu's choice of size: fitted into the window (when the
    // recording is larger), or one frame pixel per screen pixel, scrolled.
    // At the start, fitted only when the recording is larger than the screen.
    QAction* fitAction() const { return m_fitAction; }
    QAction* actualSizeAction() const { return m_actualSizeAction; }
    QScrollArea* view() const { return m_view; }
    // The running export, if any.
    ExportJob* exportJob() const;

  signals:
    void finished(int exitCode);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    enum class State { Idle, Playing, Paused, Ended };

    void applyScale();
    void play();
    void chooseFirstScale(const QScreen* shownOn);
    // Where the desktop places windows: the recording's own size on the
    // window's screen, floating.
    void placeFloating();
    void placeOnScreen();
    void draw(const FrameChange& change);
    void showTime(PlaybackTime elapsed);
    void finishPlayback();
    void refuse(int exitCode, const QString& text);
    void end(int exitCode);
    PlaybackTime elapsed() const;
    void pause();
    void resume();

    PlayerEnvironment m_environment;
    State m_state = State::Idle;
    QString m_path;
    std::vector<std::uint8_t> m_file;  // the recording's own bytes
    RecordingReader m_reader;
    std::unique_ptr<Playback> m_playback;
    PlaybackTime m_startTick{0};
    PlaybackTime m_pausedAt{0};
    std::int32_t m_lastShownRecord = 0;    // time of the last record drawn, in milliseconds
    std::int32_t m_shownMilliseconds = 0;  // what the clock and the progress bar show
    QTimer m_timer;

    QScrollArea* m_view = nullptr;
    PlayerBoard* m_board = nullptr;
    InfoPanel* m_panel = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_fitAction = nullptr;
    QAction* m_actualSizeAction = nullptr;
    ExportController* m_export = nullptr;
    // Until the desktop has placed the window shown last.
    QPointer<FloatWhenMapped> m_floatRequest;
    bool m_awaitingScreen = false;
};

}  // namespace pixvane
