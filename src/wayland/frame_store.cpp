/*
 * Hands the latest screen picture from a PipeWire stream's thread to a capturing thread. For each
 * picture the stream calls partsToRead, then store, which fills m_latest through the ReadArea
 * callback and adds to m_changedInLatest. take copies only the changed rectangles into the
 * capturer's own m_handedOut, so the stream can keep writing while the handed-out picture stays
 * put. m_mutex guards the shared fields and m_pictureArrived wakes a waiting take. m_readWholeNext
 * and m_lastSequence belong to the stream's thread and are used without the lock.
 */
#include "wayland/frame_store.h"

#include <algorithm>
#include <chrono>

namespace pixvane {

namespace {

constexpr std::chrono::seconds kFirstPictureWait{2};

}  // namespace

void FrameStore::agree(QSize size) {
    // Set outside the lock: only the stream's thread touches it.
    m_readWholeNext = true;
    const std::lock_guard lock(m_mutex);
    m_agreedSize = size;
}

std::optional<std::vector<QRect>> FrameStore::partsToRead(const ArrivingPicture& picture,
                                                          const QRect& frame) {
    bool wholeWanted = false;
    {
        const std::lock_guard lock(m_mutex);
        // Once ended, nothing more is read.
        if (!m_endReason.isEmpty()) {
            return std::nullopt;
        }
        wholeWanted = m_wholeWanted;
    }
    // PipeWire hands a slow reader only the newest picture: one dropped on
    // the way took what it changed with it. Desktops that number their
    // pictures show the gap.
    if (picture.sequence) {
        // Last 7 and now 9 means picture 8 was lost, so this one is read whole; 8 after 7 is not a
        // gap. An equal or lower number does not count as a gap.
        if (m_lastSequence && *picture.sequence > *m_lastSequence + 1) {
            m_readWholeNext = true;
        }
        m_lastSequence = picture.sequence;
    }
    if (picture.corrupted) {
        // What it changed is not known: the next one is read whole.
        m_readWholeNext = true;
        return std::nullopt;
    }
    if (!picture.hasPixels) {
        return std::nullopt;
    }
    // An empty damage list falls through and yields an empty vector rather than none, so store
    // runs with nothing to read.
    if (m_readWholeNext || wholeWanted || !picture.damage) {
        m_readWholeNext = false;
        // The capturer's request is cleared only once a whole read honours it.
        if (wholeWanted) {
            const std::lock_guard lock(m_mutex);
            m_wholeWanted = false;
        }
        return std::vector<QRect>{frame};
    }
    std::vector<QRect> parts;
    for (const QRect& r : *picture.damage) {
        // Damage is clipped to the frame, and rectangles wholly outside it are dropped.
        if (const QRect part = r.intersected(frame); !part.isEmpty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

void FrameStore::store(QSize size, std::vector<QRect> parts, const ReadArea& read) {
    {
        const std::lock_guard lock(m_mutex);
        // A new size restarts the buffer at zeros and reads the picture whole. Old changed
        // rectangles are dropped because they belong to the old size.
        if (m_latestSize != size) {
            m_latest.assign(static_cast<std::size_t>(size.width()) * size.height(), 0);
            m_latestSize = size;
            parts = {QRect(QPoint(0, 0), size)};
            m_changedInLatest = QRegion();
        }
        for (const QRect& r : parts) {
            read(r, m_latest.data());
            m_changedInLatest += r;
        }
    }
    // Notified after the lock is released, so the woken take can take it at once.
    m_pictureArrived.notify_all();
}

void FrameStore::setPointer(const StreamPointer& pointer) {
    const std::lock_guard lock(m_mutex);
    m_pointer = pointer;
}

void FrameStore::end(const QString& why) {
    const std::lock_guard lock(m_mutex);
    if (m_endReason.isEmpty()) {
        m_endReason = why;
    }
    m_pictureArrived.notify_all();
}

QString FrameStore::endReason() const {
    const std::lock_guard lock(m_mutex);
    return m_endReason;
}

QSize FrameStore::agreedSize() const {
    const std::lock_guard lock(m_mutex);
    return m_agreedSize;
}

std::optional<StreamPointer> FrameStore::pointer() const {
    const std::lock_guard lock(m_mutex);
    return m_pointer;
}

GrabStatus FrameStore::take(ScreenFrame& frame, CaptureScope scope) {
    std::unique_lock lock(m_mutex);
    const auto readyOrEnded = [this] { return !m_latestSize.isEmpty() || !m_endReason.isEmpty(); };
    // The predicate covers a picture stored before the wait started and spurious wake-ups.
    if (!m_pictureArrived.wait_for(lock, kFirstPictureWait, readyOrEnded)) {
        // Recording the reason here makes later takes, and partsToRead, give up at once.
        m_endReason = QStringLiteral("桌面在两秒内没有发来屏幕画面");
    }
    if (!m_endReason.isEmpty()) {
        return GrabStatus::Failed;
    }
    const QRect whole(QPoint(0, 0), m_latestSize);
    if (scope == CaptureScope::Whole) {
        m_wholeWanted = true;
    }
    // A new size, or a Whole take, marks the whole frame as changed, so every pixel of the resized
    // copy is overwritten below.
    if (m_handedOutSize != m_latestSize || scope == CaptureScope::Whole) {
        m_handedOut.resize(m_latest.size());
        m_handedOutSize = m_latestSize;
        m_changedInLatest = whole;
    }
    frame.changed.assign(m_changedInLatest.begin(), m_changedInLatest.end());
    m_changedInLatest = QRegion();
    const int width = m_latestSize.width();
    for (const QRect& r : frame.changed) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // Rows are packed: with width 1920, row 2 at x 100 starts at 2×1920+100 = 3940.
            const std::size_t at = static_cast<std::size_t>(y) * width + r.x();
            std::copy_n(m_latest.begin() + at, r.width(), m_handedOut.begin() + at);
        }
    }
    // Points into m_handedOut; a later take that resizes it may move the buffer.
    frame.bits = reinterpret_cast<const std::uint8_t*>(m_handedOut.data());
    frame.bytesPerLine = static_cast<std::size_t>(width) * 4;
    frame.size = m_latestSize;
    return GrabStatus::Ok;
}

}  // namespace pixvane
