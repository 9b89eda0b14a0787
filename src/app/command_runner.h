#pragma once

#include "cli/command_line.h"
#include "cli/instance_protocol.h"
#include "common/program_places.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace pixvane {

class ProcessLauncher;
class RecordingControl;
class ScreenCapture;

// Carries out the commands of the command line, in the running instance or
// in a short-lived process of their own, and says how each ended. Captures
// take their turns one after another, each after its own delay. A
// capture's picture comes back through the receive calls from whoever
// listens to the capture.
class CommandRunner : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const InstanceAnswer&)>;
    using Ticket = std::uint64_t;
    // Captures waiting for their turn at most; more are refused at once.
    static constexpr std::size_t kMostQueuedCaptures = 64;

    CommandRunner(ProgramPlaces places, ScreenCapture& capture, ProcessLauncher& launcher,
                  QObject* parent = nullptr);
    ~CommandRunner() override;

    // Where recordings are made; none in a process that only captures.
    void setRecording(RecordingControl* recording);

    // `done` is called once, perhaps before this returns, unless the
    // command is cancelled first.
    Ticket run(const CommandRequest& request, Done done);
    // Nobody waits for the command any more: a capture still to come is
    // not taken, one under way is neither saved nor shown (a region being
    // selected is cancelled), a recording not yet started is stopped.
    void cancel(Ticket ticket);

    // While a capture command waits for its picture, the capture's results
    // are this command's: these take them and say true; otherwise false,
    // and the result is the caller's.
    bool receive(const QImage& picture);
    bool receiveFailure(const QString& reason);
    void receiveCancel();
    void receiveNoWindow();

  signals:
    // The picture is to be the main window's current picture: manual
    // saving without -o, or --show (then `bringForward`).
    void pictureForWindow(const QImage& picture, bool bringForward);
    // The picture is to stay on the clipboard after the command has ended.
    void pictureForClipboard(const QImage& picture);

  private:
    struct Pending {
        Ticket ticket = 0;
        CommandRequest request;
        Done done;
    };
    void enqueue(Pending pending);
    void startNext();
    // Writes the picture to `target` ("-": as PNG for standard output).
    InstanceAnswer writeTo(const QImage& picture, const std::string& target) const;
    void record(Ticket ticket, const CommandRequest& request, Done done);
    void stop(Ticket ticket, Done done);
    // Ends the capture under way with `answer`, and lets the next one come.
    void finish(const InstanceAnswer& answer);

    ProgramPlaces m_places;
    ScreenCapture& m_capture;
    ProcessLauncher& m_launcher;
    RecordingControl* m_recording = nullptr;
    Ticket m_nextTicket = 1;
    // Captures in their delay.
    std::vector<Pending> m_delayed;
    // Captures in turn; the first is under way while m_waiting.
    std::deque<Pending> m_queue;
    bool m_waiting = false;
    // The caller of the capture under way has gone: its result is dropped.
    bool m_currentCancelled = false;
    // The record command waiting for its recording to start.
    std::optional<Pending> m_recordStart;
    // The stop commands waiting for the recording's file to be complete.
    std::vector<Pending> m_stops;
};

}  // namespace pixvane
