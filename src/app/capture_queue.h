#pragma once

#include "app/capture_request.h"
#include "capture/screen_capture.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace pixvane {

class PictureDelivery;

// Every capture, from the keys, the menu, the toolbar or the command line,
// takes its turn here: one at a time, each after its own delay, its picture
// delivered where its request says, and its end told to whoever asked.
class CaptureQueue : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const CaptureOutcome&)>;
    using Ticket = std::uint64_t;
    // Captures waiting for their turn at most; more are refused at once.
    static constexpr std::size_t kMostWaiting = 64;

    CaptureQueue(ScreenCapture& capture, const PictureDelivery& delivery, QObject* parent = nullptr);
    // Whoever still waits hears that the program has gone.
    ~CaptureQueue() override;

    // `done` is called once, perhaps before this returns, unless the
    // capture is cancelled first.
    Ticket take(CaptureRequest request, Done done);
    // Nobody waits for the capture any more: one still to come is not
    // taken, one under way is neither delivered nor told (a region being
    // selected is cancelled).
    void cancel(Ticket ticket);

  private:
    struct Pending {
        Ticket ticket = 0;
        CaptureRequest request;
        Done done;
    };
    void enqueue(Pending pending);
    // A press of the keys during their own selection takes it over at
    // once, as it always has: F12 again freezes the screen anew, F10 takes
    // the frozen screen whole.
    bool takesOver(const Pending& pending) const;
    void startNext();
    void startCurrent();
    void onCaptured(const QImage& picture, CaptureKind kind, QRect place);
    // Ends the capture under way, and lets the next one come.
    void finish(const CaptureOutcome& outcome);

    ScreenCapture& m_capture;
    const PictureDelivery& m_delivery;
    Ticket m_nextTicket = 1;
    // Captures in their delay.
    std::vector<Pending> m_delayed;
    // Captures in turn; the first is under way while m_underWay.
    std::deque<Pending> m_queue;
    bool m_underWay = false;
    // Its picture is on its way (the editor may be open).
    bool m_delivering = false;
    // Whoever asked for the capture under way has gone.
    bool m_currentCancelled = false;
};

}  // namespace pixvane
