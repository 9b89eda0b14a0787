#pragma once

#include "app/capture_queue.h"
#include "cli/command_line.h"
#include "common/program_places.h"
#include "instance/instance_protocol.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pixvane {

class ProcessLauncher;
class RecordingControl;

// Carries out the commands of the command line, in the running instance or
// in a short-lived process of their own, and says how each ended. Captures
// take their turns in the queue with everyone else's.
class CommandRunner : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const InstanceAnswer&)>;
    using Ticket = std::uint64_t;

    CommandRunner(ProgramPlaces places, CaptureQueue& captures, ProcessLauncher& launcher,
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

  private:
    struct Pending {
        Ticket ticket = 0;
        CommandRequest request;
        Done done;
    };
    void capture(Ticket ticket, const CommandRequest& request, Done done);
    void record(Ticket ticket, const CommandRequest& request, Done done);
    void stop(Ticket ticket, Done done);

    ProgramPlaces m_places;
    CaptureQueue& m_captures;
    ProcessLauncher& m_launcher;
    RecordingControl* m_recording = nullptr;
    Ticket m_nextTicket = 1;
    // The queue's ticket of each capture command under way.
    std::map<Ticket, CaptureQueue::Ticket> m_captureTickets;
    // The record command waiting for its recording to start.
    std::optional<Pending> m_recordStart;
    // The stop commands waiting for the recording's file to be complete.
    std::vector<Pending> m_stops;
};

}  // namespace pixvane
