#pragma once

#include "cli/command_line.h"
#include "cli/instance_protocol.h"
#include "common/program_places.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace pixvane {

class ProcessLauncher;
class RecordingControl;
class ScreenCapture;

// Carries out the commands of the command line, in the running instance or
// in a short-lived process of their own, and says how each ended. A
// capture's picture comes back through the receive calls from whoever
// listens to the capture.
class CommandRunner : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const InstanceAnswer&)>;

    CommandRunner(ProgramPlaces places, ScreenCapture& capture, ProcessLauncher& launcher,
                  QObject* parent = nullptr);
    ~CommandRunner() override;

    // Where recordings are made; none in a process that only captures.
    void setRecording(RecordingControl* recording);

    // `done` is called once, perhaps before this returns.
    void run(const CommandRequest& request, Done done);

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
    void startCapture();
    // Writes the picture to `target` ("-": as PNG for standard output).
    InstanceAnswer writeTo(const QImage& picture, const std::string& target) const;
    void record(const CommandRequest& request, const Done& done);
    void stop(Done done);
    void finish(const InstanceAnswer& answer);

    ProgramPlaces m_places;
    ScreenCapture& m_capture;
    ProcessLauncher& m_launcher;
    RecordingControl* m_recording = nullptr;
    // The capture command under way.
    struct Pending {
        CommandRequest request;
        Done done;
    };
    std::optional<Pending> m_pending;
    bool m_waiting = false;
    // The stop commands waiting for the recording's file to be complete.
    std::vector<Done> m_stops;
};

}  // namespace pixvane
