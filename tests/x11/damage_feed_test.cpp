// The recorder's feed of the screen on an X server of its own, where nothing
// but the test draws.
#include "x11/damage_feed.h"

#include "support/private_x_server.h"
#include "x11/screen_grabber.h"
#include "x11/xcb_handles.h"

#include <QImage>
#include <QRegion>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// Fills r on the root with a short-lived graphics context, then makes a get-input-focus round trip
// so the server has drawn the fill before the test captures.
void fillRect(const XConnection& x, const QRect& r, std::uint32_t colour) {
    xcb_connection_t* c = x.get();
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, x.root(), XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t rect{static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                               static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())};
    xcb_poly_fill_rectangle(c, x.root(), gc, 1, &rect);
    xcb_free_gc(c, gc);
    XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Wraps the frame's buffer in place; copy() then gives an image that owns its pixels instead of
// pointing into the frame.
QImage imageOf(const ScreenFrame& frame) {
    return QImage(frame.bits, frame.size.width(), frame.size.height(),
                  static_cast<qsizetype>(frame.bytesPerLine), QImage::Format_RGB32)
        .copy();
}

// Unites the reported rectangles so the containment checks hold however the feed splits or
// overlaps them.
QRegion regionOf(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& r : rects) {
        region += r;
    }
    return region;
}

TEST(DamageFeed, ReadsWhatWasDrawnAndTheWholeScreenWhenAskedFor) {
    PrivateXServer server(QStringLiteral("200x100x24"));
    ASSERT_TRUE(server.isReady());
    const QByteArray display = server.display();
    XConnection painter(display.constData());
    ASSERT_TRUE(painter.isValid());
    const QRect screen(0, 0, 200, 100);

    // A fresh grabber and feed for each mode; the reference grabber always uses plain requests, so
    // it serves as the comparison whichever mode is under test.
    for (const ScreenGrabber::Mode mode : {ScreenGrabber::Mode::Auto, ScreenGrabber::Mode::PlainOnly}) {
        SCOPED_TRACE(mode == ScreenGrabber::Mode::Auto ? "shared memory" : "plain requests");
        ScreenGrabber grabber(mode, display.constData());
        ScreenGrabber reference(ScreenGrabber::Mode::PlainOnly, display.constData());
        DamageFeed feed(grabber);
        ASSERT_TRUE(feed.usesDamage());
        // Painting the whole screen first gives a known background before the first capture.
        fillRect(painter, screen, 0x203040);

        ScreenFrame frame;
        // A Whole capture reports the entire screen as one rectangle.
        ASSERT_EQ(feed.capture(frame, CaptureScope::Whole), GrabStatus::Ok);
        EXPECT_EQ(frame.changed, std::vector<QRect>{screen});
        QImage truth;
        ASSERT_EQ(reference.grab(screen, truth), GrabStatus::Ok);
        EXPECT_EQ(imageOf(frame), truth);

        // With nothing drawn since the previous capture, a Changes capture reports no rectangles.
        ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok);
        EXPECT_TRUE(frame.changed.empty()) << "nothing was drawn";

        const QRect a(30, 40, 20, 10);
        const QRect b(150, 80, 5, 5);
        fillRect(painter, a, 0xFF8000);
        fillRect(painter, b, 0x00C0FF);
        ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok);
        const QRegion changed = regionOf(frame.changed);
        EXPECT_TRUE(changed.contains(a) && changed.contains(b));
        // The feed may report more than a and b, but not the untouched rows 0 to 29, which lie
        // above a (a starts at y 40).
        EXPECT_FALSE(changed.contains(QRect(0, 0, 200, 30))) << "rows above the drawing were reported";
        ASSERT_EQ(reference.grab(screen, truth), GrabStatus::Ok);
        // Although only parts were reported, the full frame must match a fresh plain grab of the
        // screen.
        EXPECT_EQ(imageOf(frame), truth) << "the screen image is current everywhere";

        ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok);
        EXPECT_TRUE(frame.changed.empty());
        // Whole reports the full screen again, right after an empty Changes capture.
        ASSERT_EQ(feed.capture(frame, CaptureScope::Whole), GrabStatus::Ok);
        EXPECT_EQ(frame.changed, std::vector<QRect>{screen}) << "asked for, though nothing was drawn";
        ASSERT_EQ(reference.grab(screen, truth), GrabStatus::Ok);
        EXPECT_EQ(imageOf(frame), truth);
    }
}

}  // namespace
}  // namespace pixvane
