#pragma once

#include "platform/screen_source.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pixvane {

// Where the pointer is on a screen shared through PipeWire, as the desktop
// sends it beside the pictures.
struct StreamPointer {
    QPoint position;  // where it points, in the stream's pixels
    QPoint hotspot;   // that point inside the cursor's picture
};

// One picture as it arrives from the desktop, before its pixels are read.
struct ArrivingPicture {
    // Its number, where the desktop numbers its pictures.
    std::optional<std::uint64_t> sequence;
    // Marked as damaged on the way: what it changed is not known.
    bool corrupted = false;
    // False for a buffer without a picture (only the pointer moved).
    bool hasPixels = true;
    // The parts the desktop says were drawn on; none when it does not say.
    // An empty list is a picture where nothing was drawn.
    std::optional<std::vector<QRect>> damage;
};

// What the stream's thread hands to the capturing thread: the latest
// picture, what changed in it since the capturing thread last took it, the
// pointer, and why the stream ended. The stream reads into it only the parts
// of each picture that may have changed; the capturing thread copies out
// only what changed since its last take, and never waits for the stream
// except for the first picture.
class FrameStore {
  public:
    // Called for each row range `area` of a picture being stored: converts
    // those pixels into `picture` (0xffRRGGBB, the picture's width a row).
    using ReadArea = std::function<void(const QRect& area, std::uint32_t* picture)>;

    // ---- On the stream's thread.

    // The desktop agreed on pictures of `size` (a new format): the next
    // picture is read whole.
    void agree(QSize size);
    // Which parts of `picture` to read, for a picture of `frame` (its whole
    // rectangle); none when it is not to be read at all (the stream ended,
    // the picture is corrupt or carries no pixels). Everything when a picture
    // was lost before it (a gap in the numbers, a corrupt one), when the
    // desktop does not say what it drew, or when the capturing thread asked
    // for the whole picture.
    std::optional<std::vector<QRect>> partsToRead(const ArrivingPicture& picture, const QRect& frame);
    // Reads `parts` of a picture of `size` through `read` into the latest
    // picture, and adds them to what changed. A picture of another size
    // than the one before is read whole.
    void store(QSize size, std::vector<QRect> parts, const ReadArea& read);
    void setPointer(const StreamPointer& pointer);

    // ---- On any thread.

    // Ends the stream: every take fails from now on. The first reason is
    // kept; what follows is its consequences.
    void end(const QString& why);
    QString endReason() const;
    // The size agreed with the desktop; empty until then.
    QSize agreedSize() const;
    // Where the desktop last said the pointer was; none before it said.
    std::optional<StreamPointer> pointer() const;

    // ---- On the capturing thread.

    // The latest picture, with what changed since the previous take; all of
    // it for `CaptureScope::Whole`, which also has the stream read its next
    // picture whole. Waits up to two seconds for the first picture; fails
    // (and ends the stream) when none came, and fails once ended.
    GrabStatus take(ScreenFrame& frame, CaptureScope scope);

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_pictureArrived;
    std::vector<std::uint32_t> m_latest;  // 0xffRRGGBB, `m_latestSize.width()` a row
    QSize m_latestSize;
    QRegion m_changedInLatest;  // since the last take
    QSize m_agreedSize;
    std::optional<StreamPointer> m_pointer;
    QString m_endReason;
    bool m_wholeWanted = false;  // by the capturing thread, of the next picture

    // The stream's thread's own.
    bool m_readWholeNext = true;
    std::optional<std::uint64_t> m_lastSequence;

    // The capturing thread's own.
    std::vector<std::uint32_t> m_handedOut;
    QSize m_handedOutSize;
};

}  // namespace pixvane
