#pragma once

#include "platform/screen_source.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QIcon;
class QTimer;
class QWidget;

#include "common/program_places.h"

namespace pixvane {

class BusyWindow;
class Dialogs;
class Recorder;
class ScreenGate;
struct RecordingOutcome;

// The main window's side of a screen recording: asking for the file,
// stepping aside, the blinking taskbar icon, stopping, BusyWindow while the
// file is finished, and telling the user when a recording ended badly. The
// capture itself runs on the recorder's thread; its first look at the
// screen waits until the window has left it.
class RecordingControl : public QObject {
    Q_OBJECT
  public:
    RecordingControl(QWidget& window, Dialogs& dialogs, ProgramPlaces places, ScreenSourceFactory screens);
    // Waits for a file still being finished, so that it is complete.
    ~RecordingControl() override;

    // Asks the user for the file, then records into it.
    void StartRecording();
    // Records into `path` without asking. `started` is told once: with
    // nothing when the file is made and the recording runs, else with why
    // not; a recording that never started is told only there, never in a
    // message box. It may be called before this returns.
    using Started = std::function<void(const QString& why)>;
    void startRecordingTo(const QString& path, Started started);
    // The file of the recording under way, or of the last one.
    QString recordingPath() const { return m_path; }
    // Does nothing unless a recording runs. The file is finished afterwards.
    void StopRecording();
    // The same for a command that waits for the file: what went wrong is
    // then its answer, not a message box.
    void stopForCommand();
    // What went wrong with the last recording, for the user; empty when it
    // ended as asked. And whether its file was kept (it plays up to there).
    QString lastTrouble() const { return m_lastTrouble; }
    bool lastFileKept() const { return m_lastFileKept; }
    // Where trouble during a recording is told; a message box over the
    // window unless set (a process without a window sets its own).
    void tellTroubleThrough(std::function<void(const QString&)> tell) { m_tell = std::move(tell); }
    // Stops a running recording and waits, BusyWindow showing, until its file
    // is complete: ending the program earlier would leave a file that does
    // not play.
    void finishBeforeExit();
    // The main window became active or inactive. Bringing it back to the
    // front stops a recording; the activation that the closing file dialog
    // gives back before the window has gone down does not.
    void windowActivationChanged(bool active);
    // Asked at each start: whether the user reaches the window (and the
    // stop) from a tray icon. The window is then hidden for the recording,
    // not minimised, which some desktops ignore; it comes back, minimised,
    // when the recording ends.
    void setTrayShown(std::function<bool()> shown) { m_trayShown = std::move(shown); }

    bool isRecording() const { return m_isRecording; }  // g_isRecording
    // Recording or finishing the file.
    bool isBusy() const;
    bool isShowingRecordingIcon() const { return m_showingRecordingIcon; }
    QTimer& blinkTimer() const { return *m_blinkTimer; }
    BusyWindow* busyWindow() const { return m_busyWindow; }
    // How many passes a second the recorder makes: the settings' choice,
    // never more than the display refreshes.
    int passesPerSecond() const;

  signals:
    // The file of the last recording is complete (or could not be made).
    void recordingEnded();
    // A recording started or stopped, or the blinking icon changed.
    void stateChanged();

  private:
    void BlinkRecordingIcon();
    void showDefaultIcon();
    void showIcon(const QIcon& icon);
    // Out of the picture the recording is about to take.
    void stepAside();
    // The recording is over: a window hidden for it comes back minimised.
    void comeBackMinimised();
    // It never started: the window comes back as it was.
    void comeBackAsItWas();
    void onStarted();
    void tell(const QString& text);
    void onFinishing();
    void onFinished(const RecordingOutcome& outcome);
    static QString troubleText(const RecordingOutcome& outcome);

    QWidget& m_window;
    Dialogs& m_dialogs;
    ProgramPlaces m_places;
    QString m_path;
    std::shared_ptr<ScreenGate> m_gate;  // before the recorder, whose thread waits at it
    std::unique_ptr<Recorder> m_recorder;
    QTimer* m_settleTimer = nullptr;  // opens the gate once the window has gone
    QTimer* m_blinkTimer = nullptr;   // 时钟1
    BusyWindow* m_busyWindow = nullptr;
    bool m_isRecording = false;
    bool m_showingRecordingIcon = false;
    bool m_waitCursor = false;
    bool m_wentToBackground = false;  // since the recording started
    bool m_hidden = false;            // hidden for the recording under way
    std::function<bool()> m_trayShown;
    Started m_started;            // until the recording has started or failed
    bool m_commandWaits = false;  // a command waits for the file
    QString m_lastTrouble;
    bool m_lastFileKept = false;
    std::function<void(const QString&)> m_tell;
};

}  // namespace pixvane
