/*
 * Runs captures one at a time from a queue of tickets. take() parks a request that has a delay in
 * m_delayed until its timer moves it to m_queue, and a request without one goes straight there.
 * The front of m_queue is the capture under way while m_underWay is set. startCurrent hands that
 * front to ScreenCapture, and its captured, failed, cancelled or noActiveWindow signal leads to
 * finish(). finish() pops the front, tells its asker unless m_currentCancelled marks it as
 * abandoned, and starts the next capture from the event loop.
 */
#include "app/capture_queue.h"

#include "app/picture_delivery.h"
#include "capture/screen_capture.h"

#include <QTimer>

#include <algorithm>

namespace pixvane {

CaptureQueue::CaptureQueue(ScreenCapture& capture, const PictureDelivery& delivery, QObject* parent)
    : QObject(parent), m_capture(capture), m_delivery(delivery) {
    connect(&m_capture, &ScreenCapture::captured, this, &CaptureQueue::onCaptured);
    // Signals that arrive while no queued capture is under way are ignored, and each one ends only
    // the front.
    connect(&m_capture, &ScreenCapture::failed, this, [this](const QString& reason) {
        if (m_underWay) {
            finish(CaptureOutcome::failure(reason));
        }
    });
    connect(&m_capture, &ScreenCapture::cancelled, this, [this] {
        if (m_underWay) {
            finish(CaptureOutcome::endedBy(CaptureOutcome::Ended::Cancelled));
        }
    });
    connect(&m_capture, &ScreenCapture::noActiveWindow, this, [this] {
        if (m_underWay) {
            finish(CaptureOutcome::endedBy(CaptureOutcome::Ended::NoWindow));
        }
    });
}

CaptureQueue::~CaptureQueue() {
    // An abandoned front's asker is told nothing, so it is dropped before every other waiter hears
    // Gone, including a front still under way.
    if (m_underWay && m_currentCancelled) {
        m_queue.pop_front();
    }
    const CaptureOutcome gone = CaptureOutcome::endedBy(CaptureOutcome::Ended::Gone);
    for (const Pending& pending : m_delayed) {
        pending.done(gone);
    }
    for (const Pending& pending : m_queue) {
        pending.done(gone);
    }
}

CaptureQueue::Ticket CaptureQueue::take(CaptureRequest request, Done done) {
    // Tickets start at 1 and only grow, so a delay timer can still find its own request after
    // others were taken or cancelled.
    const Ticket ticket = m_nextTicket++;
    const int delay = request.delaySeconds;
    Pending pending{ticket, std::move(request), std::move(done)};
    if (delay <= 0) {
        enqueue(std::move(pending));
        return ticket;
    }
    m_delayed.push_back(std::move(pending));
    // For example, delaySeconds 3 fires after 3000 ms. If cancel() removed the ticket in the
    // meantime, find_if fails and nothing is queued.
    QTimer::singleShot(delay * 1000, this, [this, ticket] {
        const auto delayed = std::find_if(m_delayed.begin(), m_delayed.end(),
                                          [ticket](const Pending& p) { return p.ticket == ticket; });
        if (delayed != m_delayed.end()) {
            Pending due = std::move(*delayed);
            m_delayed.erase(delayed);
            enqueue(std::move(due));
        }
    });
    return ticket;
}

void CaptureQueue::cancel(Ticket ticket) {
    const auto same = [ticket](const Pending& pending) { return pending.ticket == ticket; };
    std::erase_if(m_delayed, same);
    // The front under way stays in the queue, because finish() pops it when the capture ends and
    // the flag keeps its asker from being told.
    if (m_underWay && !m_queue.empty() && m_queue.front().ticket == ticket) {
        m_currentCancelled = true;
        // A selection nobody will see the end of is taken off the screen; a
        // full or window capture is in its short wait and ends by itself.
        m_capture.cancelRegionSelection();
        return;
    }
    std::erase_if(m_queue, same);
}

bool CaptureQueue::takesOver(const Pending& pending) const {
    // front() is valid because m_underWay holds only while the queue holds its running capture.
    // Command-line captures neither take over nor are taken over.
    return m_underWay && !m_delivering && !m_capture.isBusy() &&
           pending.request.asker != CaptureAsker::CommandLine &&
           m_queue.front().request.asker != CaptureAsker::CommandLine;
}

void CaptureQueue::enqueue(Pending pending) {
    if (takesOver(pending)) {
        Pending replaced = std::move(m_queue.front());
        m_queue.front() = std::move(pending);
        m_currentCancelled = false;
        replaced.done(CaptureOutcome::endedBy(CaptureOutcome::Ended::Cancelled));
        startCurrent();
        return;
    }
    // The limit counts the capture under way. With 64 entries in m_queue, the 65th is refused
    // through its own done before take() returns.
    if (m_queue.size() >= kMostWaiting) {
        pending.done(CaptureOutcome::failure(
            QStringLiteral("排队等待的截图命令太多了（%1 个），这一个没有执行。").arg(kMostWaiting)));
        return;
    }
    m_queue.push_back(std::move(pending));
    startNext();
}

void CaptureQueue::startNext() {
    if (m_underWay || m_queue.empty()) {
        return;
    }
    m_underWay = true;
    m_currentCancelled = false;
    startCurrent();
}

void CaptureQueue::startCurrent() {
    const CaptureRequest& request = m_queue.front().request;
    const bool fromOutside = request.asker == CaptureAsker::CommandLine;
    // Command-line captures get OnlyAfterSteppingAside and every other asker gets Always. Regions
    // likewise use FromOutside, AfterMenu for the menu, or AtOnce for the keys.
    const ScreenCapture::Settle settle =
        fromOutside ? ScreenCapture::Settle::OnlyAfterSteppingAside : ScreenCapture::Settle::Always;
    switch (request.area) {
        case CaptureArea::Full:
            m_capture.CaptureFullScreen(settle);
            break;
        case CaptureArea::Window:
            m_capture.CaptureActiveWindow(settle);
            break;
        case CaptureArea::Region:
            m_capture.BeginRegionCapture(fromOutside ? ScreenCapture::RegionStart::FromOutside
                                         : request.asker == CaptureAsker::Menu
                                             ? ScreenCapture::RegionStart::AfterMenu
                                             : ScreenCapture::RegionStart::AtOnce);
            break;
    }
}

void CaptureQueue::onCaptured(const QImage& picture, CaptureKind kind, QRect place) {
    if (!m_underWay) {
        return;
    }
    if (m_currentCancelled) {
        // The default outcome means Delivered, but finish() passes nothing on while
        // m_currentCancelled is set.
        finish(CaptureOutcome{});  // nobody to give it to
        return;
    }
    // The delivery may wait for a window (the editor) while other events
    // run: the capture is finished here only if nothing else finished it
    // meanwhile.
    const Ticket delivered = m_queue.front().ticket;
    m_delivering = true;
    const CaptureOutcome outcome = m_delivery.deliver(picture, kind, m_queue.front().request.to, place);
    m_delivering = false;
    // The ticket check catches a takeover, cancel or finish during deliver(): the front then
    // differs or the queue is idle, and this outcome is dropped.
    if (m_underWay && !m_queue.empty() && m_queue.front().ticket == delivered) {
        finish(outcome);
    }
}

void CaptureQueue::finish(const CaptureOutcome& outcome) {
    m_underWay = false;
    // The entry leaves the queue before its done runs, so a take() or cancel() made from done sees
    // the queue without it.
    Pending done = std::move(m_queue.front());
    m_queue.pop_front();
    if (!m_currentCancelled) {
        done.done(outcome);
    }
    m_currentCancelled = false;
    // The next capture starts once this one's signal has been handled by
    // everyone listening to it.
    if (!m_queue.empty()) {
        QTimer::singleShot(0, this, &CaptureQueue::startNext);
    }
}

}  // namespace pixvane
