/*
 * Answers the screen questions for one X display through a single ScreenGrabber, whose connection
 * also serves the geometry, pointer and active-window requests below. A failed connection or reply
 * never throws: it comes back as an empty QSize or std::nullopt, and whole-screen grabs first
 * refresh the grabber's size from the root window.
 */
#include "x11/xcb_screen_source.h"

#include "x11/active_window.h"
#include "x11/damage_feed.h"
#include "x11/window_hints.h"

namespace pixvane {

XcbScreenSource::XcbScreenSource(const char* display) : m_grabber(ScreenGrabber::Mode::Auto, display) {}

QSize XcbScreenSource::currentScreenSize() {
    const XConnection& x = m_grabber.connection();
    if (!x.isValid()) {
        return {};
    }
    // The root window's width and height are the screen's size as the server has it now, one round
    // trip.
    XcbReply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), x.root()), nullptr));
    if (!reply) {
        return {};
    }
    return QSize(reply->width, reply->height);
}

GrabStatus XcbScreenSource::grabScreen(QImage& out) {
    // The grabber is told the size just read before grabbing, so the rectangle below uses the size
    // it holds after that.
    m_grabber.followScreenSize(currentScreenSize());
    return m_grabber.grab(QRect(QPoint(0, 0), m_grabber.screenSize()), out);
}

std::optional<QPoint> XcbScreenSource::pointerPosition() {
    const XConnection& x = m_grabber.connection();
    if (!x.isValid()) {
        return std::nullopt;
    }
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), x.root()), nullptr));
    // A pointer on another screen of the display has no position on this root, so it counts as
    // none.
    if (!reply || reply->same_screen == 0) {
        return std::nullopt;
    }
    return QPoint(reply->root_x, reply->root_y);
}

std::optional<QRect> XcbScreenSource::activeWindowRect() {
    const XConnection& x = m_grabber.connection();
    WindowRect rect;
    const xcb_window_t window = pixvane::activeWindow(x);
    // No active window, a frame that cannot be read or a zero-sized one all give none.
    if (window == XCB_WINDOW_NONE || !outerRectangle(x, window, rect) || rect.isEmpty()) {
        return std::nullopt;
    }
    return QRect(rect.left, rect.top, rect.width(), rect.height());
}

void XcbScreenSource::beforeShowingAgain(quintptr window) {
    (void)startWindowNormal(m_grabber.connection(), static_cast<xcb_window_t>(window));
}

std::unique_ptr<ScreenFeed> XcbScreenSource::openFeed() { return std::make_unique<DamageFeed>(m_grabber); }

ScreenSourceFactory XcbScreenSource::factory() {
    // Every call of the returned function builds a fresh source, and with it a grabber of its own.
    return [] { return std::make_unique<XcbScreenSource>(); };
}

}  // namespace pixvane
