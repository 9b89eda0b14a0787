#include "x11/screen_grabber.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace pixvane {

namespace {

// The grabber hands pixels over as they lie in a 32-bit ZPixmap, which on a
// little-endian server is exactly QImage::Format_RGB32.
bool serverHas32BitPixels(const xcb_setup_t* setup, std::uint8_t depth) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            return it.data->bits_per_pixel == 32;
        }
    }
    return false;
}

}  // namespace

ScreenGrabber::ScreenGrabber(Mode mode, const char* display) : m_x(display) {
    if (!m_x.isValid()) {
        return;
    }
    const xcb_screen_t* screen = m_x.screen();
    m_screenSize = QSize(screen->width_in_pixels, screen->height_in_pixels);
    m_valid = serverHas32BitPixels(xcb_get_setup(m_x.get()), screen->root_depth);
    if (m_valid && mode == Mode::Auto) {
        setUpShm();
    }
}

ScreenGrabber::~ScreenGrabber() {
    if (m_shmId >= 0) {
        xcb_shm_detach(m_x.get(), m_shmSeg);
        xcb_flush(m_x.get());
        shmdt(m_shmData);
    }
}

void ScreenGrabber::setUpShm() {
    XcbReply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(m_x.get(), xcb_shm_query_version(m_x.get()), nullptr));
    if (!version) {
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(m_screenSize.width()) * m_screenSize.height() * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return;
    }
    void* data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr): shmat's failure value
        shmctl(id, IPC_RMID, nullptr);
        return;
    }
    const std::uint32_t seg = xcb_generate_id(m_x.get());
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(m_x.get(), xcb_shm_attach_checked(m_x.get(), seg, id, 0)));
    // Marked for removal at once: the segment goes away with the last user,
    // even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(data);
        return;
    }
    m_shmId = id;
    m_shmSeg = seg;
    m_shmData = static_cast<std::uint8_t*>(data);
}

bool ScreenGrabber::grabInto(const QRect& area, std::uint8_t* dst, std::size_t dstStride) {
    if (area.isEmpty()) {
        return true;
    }
    const auto x = static_cast<std::int16_t>(area.x());
    const auto y = static_cast<std::int16_t>(area.y());
    const auto w = static_cast<std::uint16_t>(area.width());
    const auto h = static_cast<std::uint16_t>(area.height());
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    if (m_shmId >= 0) {
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            m_x.get(),
            xcb_shm_get_image(m_x.get(), m_x.root(), x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSeg, 0),
            nullptr));
        if (!reply) {
            return false;
        }
        if (dst == m_shmData && dstStride == rowBytes) {
            return true;
        }
        for (int row = 0; row < h; ++row) {
            std::memcpy(dst + row * dstStride, m_shmData + row * rowBytes, rowBytes);
        }
        return true;
    }
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        m_x.get(), xcb_get_image(m_x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_x.root(), x, y, w, h, ~0u),
        nullptr));
    if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < rowBytes * h) {
        return false;
    }
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    for (int row = 0; row < h; ++row) {
        std::memcpy(dst + row * dstStride, data + row * rowBytes, rowBytes);
    }
    return true;
}

bool ScreenGrabber::grab(const QRect& area, QImage& out) {
    if (!m_valid || area.width() <= 0 || area.height() <= 0) {
        out = QImage();
        return m_valid;
    }
    if (out.size() != area.size() || out.format() != QImage::Format_RGB32) {
        out = QImage(area.size(), QImage::Format_RGB32);
        if (out.isNull()) {
            return false;
        }
    }
    const QRect onScreen = area.intersected(QRect(QPoint(0, 0), m_screenSize));
    if (onScreen != area) {
        out.fill(Qt::black);
    }
    if (onScreen.isEmpty()) {
        return true;
    }
    std::uint8_t* dst = out.bits() + static_cast<std::size_t>(onScreen.y() - area.y()) * out.bytesPerLine() +
                        static_cast<std::size_t>(onScreen.x() - area.x()) * 4;
    return grabInto(onScreen, dst, static_cast<std::size_t>(out.bytesPerLine()));
}

const std::uint8_t* ScreenGrabber::grabScreen() {
    if (!m_valid) {
        return nullptr;
    }
    const QRect whole(QPoint(0, 0), m_screenSize);
    if (m_shmId >= 0) {
        return grabInto(whole, m_shmData, static_cast<std::size_t>(m_screenSize.width()) * 4) ? m_shmData
                                                                                              : nullptr;
    }
    if (m_screenImage.size() != m_screenSize) {
        m_screenImage = QImage(m_screenSize, QImage::Format_RGB32);
    }
    return grab(whole, m_screenImage) ? m_screenImage.constBits() : nullptr;
}

}  // namespace pixvane
