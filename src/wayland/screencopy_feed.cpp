/*
 * Assembles one desktop picture from the wlroots screen copies of all outputs, each placed by
 * monitorShares as a Target. advance() moves each target through a cycle: start a copy, wait for
 * the buffer description, fit a shared-memory buffer and request the copy, then convert the copied
 * rows into m_picture at the target's place and start the next copy. capture() first loops until
 * every output has been copied whole, within kFirstCopyMilliseconds; on later calls it reads
 * pending events without waiting and reports only the changed rectangles. pump() is the event
 * wait, and an output added or removed makes size() empty and capture() fail.
 */
#include "wayland/screencopy_feed.h"

#include "wayland/output_layout.h"

#include <poll.h>
#include <wayland-client.h>
#include <wlr-screencopy-unstable-v1-client-protocol.h>

#include <cerrno>
#include <chrono>

namespace pixvane {

namespace {

// The first copy of every output, before anything can be recorded.
constexpr int kFirstCopyMilliseconds = 2000;

}  // namespace

std::unique_ptr<ScreencopyFeed> ScreencopyFeed::open(const char* display) {
    auto client = std::make_unique<ScreencopyClient>(display);
    // Null when there is no compositor, no shared memory, no screen-copy manager or no output.
    if (!client->usable()) {
        return nullptr;
    }
    return std::unique_ptr<ScreencopyFeed>(new ScreencopyFeed(std::move(client)));
}

ScreencopyFeed::ScreencopyFeed(std::unique_ptr<ScreencopyClient> client) : m_client(std::move(client)) {
    std::vector<OutputPicture> layout;
    for (const std::unique_ptr<ScreencopyOutput>& output : m_client->outputs()) {
        layout.push_back(OutputPicture{output->name, output->logical, output->pixels, output->scale, {}});
    }
    const std::vector<ScreenPart> shares = monitorShares(layout);
    // Shares are matched to outputs by index, in the order the layout was built from them.
    for (std::size_t i = 0; i < shares.size(); ++i) {
        auto target = std::make_unique<Target>();
        target->output = m_client->outputs()[i].get();
        target->place = shares[i].pixels;
        m_targets.push_back(std::move(target));
    }
    // Format_RGB32 holds the 0xffRRGGBB pixels that convertRows writes; black shows until an
    // output's first copy arrives.
    m_picture = QImage(desktopSize(shares), QImage::Format_RGB32);
    m_picture.fill(Qt::black);
    *m_liveSize = m_picture.size();
}

ScreencopyFeed::~ScreencopyFeed() {
    for (const std::unique_ptr<Target>& target : m_targets) {
        if (target->copy != nullptr) {
            zwlr_screencopy_frame_v1_destroy(target->copy);
        }
    }
    // The buffers go before the connection they were made on.
    m_targets.clear();
}

// An empty size tells the caller that the layout no longer matches the picture.
QSize ScreencopyFeed::size() const { return m_client->layoutChanged() ? QSize() : m_picture.size(); }

bool ScreencopyFeed::pump(int milliseconds) {
    wl_display* display = m_client->display();
    // A read can be prepared only on an empty queue, so queued events are dispatched until it can.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    // EAGAIN means the socket is full for now, not that the connection failed; the rest is flushed
    // later.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd wait{wl_display_get_fd(display), POLLIN, 0};
    // On a timeout or a poll error the prepared read must be cancelled; with 0 milliseconds this
    // only looks for events already waiting.
    if (::poll(&wait, 1, milliseconds) > 0) {
        if (wl_display_read_events(display) < 0) {
            return false;
        }
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display) >= 0;
}

void ScreencopyFeed::startCopy(Target& target, bool whole) {
    if (target.copy != nullptr) {
        zwlr_screencopy_frame_v1_destroy(target.copy);
    }
    // A copy is whole when asked for, when the target has never been filled, since damage would be
    // relative to nothing, or when the manager predates version 2, which brought copy_with_damage.
    target.whole = whole || !target.filled || zwlr_screencopy_manager_v1_get_version(m_client->manager()) < 2;
    target.copy = ScreencopyFrame::start(m_client->manager(), target.output->output, true, target.frame);
    target.copying = false;
    if (target.filled) {
        // The buffer's shape is known from the copy before: asked for at
        // once rather than a description later, so that a copy can finish
        // at the compositor's very next frame. Should the shape have
        // changed, the copy fails, as it must when a monitor changes.
        requestCopy(target);
    }
}

void ScreencopyFeed::requestCopy(Target& target) {
    if (target.whole) {
        zwlr_screencopy_frame_v1_copy(target.copy, target.buffer.buffer());
    } else {
        // The compositor holds this copy back until something on the output has changed.
        zwlr_screencopy_frame_v1_copy_with_damage(target.copy, target.buffer.buffer());
    }
    target.copying = true;
}

bool ScreencopyFeed::advance(std::vector<QRect>& changed) {
    for (const std::unique_ptr<Target>& t : m_targets) {
        Target& target = *t;
        if (target.copy == nullptr) {
            startCopy(target, false);
            continue;
        }
        // One failed copy fails the whole feed, a monitor change included.
        if (target.frame.failed) {
            return false;
        }
        if (!target.copying && target.frame.described) {
            const ScreencopyFrame& f = target.frame;
            // The copy must match the place monitorShares gave the output; any other shape would
            // not fit the picture.
            if (!f.offered ||
                QSize(static_cast<int>(f.width), static_cast<int>(f.height)) != target.place.size() ||
                !target.buffer.fit(m_client->shm(), f.format, f.width, f.height, f.stride)) {
                return false;
            }
            requestCopy(target);
            continue;
        }
        if (target.copying && target.frame.ready) {
            const ScreencopyFrame& f = target.frame;
            const QRect all(0, 0, static_cast<int>(f.width), static_cast<int>(f.height));
            std::vector<QRect> areas;
            if (target.whole || f.damage.empty()) {
                areas.push_back(all);
            } else {
                for (QRect damage : f.damage) {
                    if (f.yInverted) {
                        // Damage in a y-inverted buffer counts from the bottom: with height 1080,
                        // rows 0 to 9 become rows 1070 to 1079.
                        damage.moveTop(all.height() - damage.bottom() - 1);
                    }
                    // Clipped to the buffer, so a rectangle reaching past its edge cannot address
                    // rows that do not exist.
                    areas.push_back(damage & all);
                }
            }
            for (const QRect& area : areas) {
                // Whole rows: the recorder compares rows, and a row is
                // cheap to convert once it is being read anyway.
                if (!area.isEmpty() && !convertRows(f, target.buffer.bytes(), area.top(), area.height(),
                                                    m_picture, target.place.x(), target.place.y())) {
                    return false;
                }
                if (!area.isEmpty()) {
                    changed.push_back(area.translated(target.place.topLeft()));
                }
            }
            target.filled = true;
            // The next copy starts at once, now with damage, and is requested at once because the
            // buffer's shape is known.
            startCopy(target, false);
        }
    }
    return true;
}

GrabStatus ScreencopyFeed::capture(ScreenFrame& frame, CaptureScope scope) {
    *m_liveSize = size();
    if (m_client->layoutChanged()) {
        return GrabStatus::Failed;
    }
    std::vector<QRect> changed;
    if (!m_started) {
        // Every output copied whole before the first frame.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstCopyMilliseconds);
        // True only when every target has finished at least one copy.
        const auto allFilled = [this] {
            for (const std::unique_ptr<Target>& target : m_targets) {
                if (!target->filled) {
                    return false;
                }
            }
            return true;
        };
        while (true) {
            if (!advance(changed)) {
                return GrabStatus::Failed;
            }
            if (allFilled()) {
                break;
            }
            // Each round waits at most 20 milliseconds for events; past the deadline the first
            // frame is given up.
            if (std::chrono::steady_clock::now() > deadline || !pump(20)) {
                return GrabStatus::Failed;
            }
        }
        m_started = true;
        // The first frame reports the whole picture as changed, whatever the copies reported.
        changed = {m_picture.rect()};
    } else {
        if (!pump(0) || !advance(changed)) {
            return GrabStatus::Failed;
        }
        if (scope == CaptureScope::Whole) {
            // A copy with damage still waiting gives way to a whole one.
            for (const std::unique_ptr<Target>& target : m_targets) {
                // The restarted copy replaces the pending damage copy; the whole picture arrives
                // in a later frame.
                if (!target->whole) {
                    startCopy(*target, true);
                }
            }
        }
        // Sends the copy requests made above, which pump() has not flushed.
        if (wl_display_flush(m_client->display()) < 0 && errno != EAGAIN) {
            return GrabStatus::Failed;
        }
    }
    frame.changed = std::move(changed);
    *m_liveSize = size();
    // Points into m_picture, which later captures write into.
    frame.bits = m_picture.constBits();
    frame.bytesPerLine = static_cast<std::size_t>(m_picture.bytesPerLine());
    frame.size = m_picture.size();
    return GrabStatus::Ok;
}

}  // namespace pixvane
