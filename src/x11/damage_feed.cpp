#include "x11/damage_feed.h"

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>

namespace pixvane {

namespace {

// Bands closer than this are read as one: a request costs more than a few
// rows.
constexpr int kBandGap = 16;

bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data != nullptr && data->present != 0;
}

}  // namespace

DamageFeed::DamageFeed(ScreenGrabber& grabber) : m_grabber(grabber) {
    const XConnection& x = grabber.connection();
    if (!grabber.isValid() || !hasExtension(x.get(), &xcb_damage_id) ||
        !hasExtension(x.get(), &xcb_xfixes_id)) {
        return;
    }
    // Both extensions must be told the version the client speaks before use.
    const XcbReply<xcb_xfixes_query_version_reply_t> fixes(
        xcb_xfixes_query_version_reply(x.get(), xcb_xfixes_query_version(x.get(), 2, 0), nullptr));
    const XcbReply<xcb_damage_query_version_reply_t> damage(
        xcb_damage_query_version_reply(x.get(), xcb_damage_query_version(x.get(), 1, 1), nullptr));
    if (!fixes || fixes->major_version < 2 || !damage) {
        return;
    }
    const std::uint32_t region = xcb_generate_id(x.get());
    const std::uint32_t tracker = xcb_generate_id(x.get());
    const XcbReply<xcb_generic_error_t> regionError(
        xcb_request_check(x.get(), xcb_xfixes_create_region_checked(x.get(), region, 0, nullptr)));
    const XcbReply<xcb_generic_error_t> damageError(xcb_request_check(
        x.get(), xcb_damage_create_checked(x.get(), tracker, x.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)));
    if (regionError || damageError) {
        return;
    }
    m_region = region;
    m_damage = tracker;
}

DamageFeed::~DamageFeed() {
    const XConnection& x = m_grabber.connection();
    if (m_damage != 0) {
        xcb_damage_destroy(x.get(), m_damage);
        xcb_xfixes_destroy_region(x.get(), m_region);
        xcb_flush(x.get());
    }
}

bool DamageFeed::takeDamage(std::vector<QRect>& changed) {
    xcb_connection_t* c = m_grabber.connection().get();
    // The notifications only say that something was drawn; the region says
    // where. They would pile up unread on this connection otherwise.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        std::free(event);
    }
    // Taken before the pixels are read: drawing from here on is reported
    // next time, even if this read already sees it.
    xcb_damage_subtract(c, m_damage, XCB_NONE, m_region);
    const XcbReply<xcb_xfixes_fetch_region_reply_t> reply(
        xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, m_region), nullptr));
    if (!reply) {
        return false;
    }
    const QRect screen(QPoint(0, 0), m_grabber.screenSize());
    const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply.get());
    const int count = xcb_xfixes_fetch_region_rectangles_length(reply.get());
    for (int i = 0; i < count; ++i) {
        const QRect r = QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).intersected(screen);
        if (!r.isEmpty()) {
            changed.push_back(r);
        }
    }
    return true;
}

GrabStatus DamageFeed::capture(ScreenFrame& frame, CaptureScope scope) {
    const QSize size = m_grabber.screenSize();
    const QRect screen(QPoint(0, 0), size);
    frame.changed.clear();
    bool wholeScreen = m_damage == 0 || scope == CaptureScope::Whole;
    // Taken even for a whole read: what was drawn before it is in it.
    if (m_damage != 0 && !takeDamage(frame.changed)) {
        wholeScreen = true;
    }
    m_bands.clear();
    if (wholeScreen) {
        frame.changed.assign(1, screen);
        m_bands.push_back({0, size.height()});
    } else {
        std::vector<RowBand> rows;
        rows.reserve(frame.changed.size());
        for (const QRect& r : frame.changed) {
            rows.push_back({r.top(), r.height()});
        }
        std::sort(rows.begin(), rows.end(), [](const RowBand& a, const RowBand& b) { return a.top < b.top; });
        for (const RowBand& band : rows) {
            if (!m_bands.empty() && band.top <= m_bands.back().top + m_bands.back().height + kBandGap) {
                RowBand& last = m_bands.back();
                last.height = std::max(last.height, band.top + band.height - last.top);
            } else {
                m_bands.push_back(band);
            }
        }
    }
    const std::uint8_t* bits = m_grabber.grabScreenRows(m_bands);
    if (bits == nullptr) {
        return GrabStatus::Failed;
    }
    frame.bits = bits;
    frame.bytesPerLine = static_cast<std::size_t>(size.width()) * 4;
    frame.size = size;
    return GrabStatus::Ok;
}

}  // namespace pixvane
