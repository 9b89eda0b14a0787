/*
 * Reads screen pixels from the root window into RGB32 memory. The constructor reads the pixel
 * layout from the connection setup and, in Auto mode, sets up one MIT-SHM segment for the whole
 * screen. grabInto is the one read path: it asks the server through the segment or by plain
 * GetImage, then copies or converts each row into the caller's buffer. grab serves any area into a
 * QImage, while grabScreenRows keeps one full-screen image current band by band, writing straight
 * into the segment when its rows are already RGB32. followScreenSize remakes the segment at a new
 * size.
 */
#include "x11/screen_grabber.h"

#include "common/large_buffer.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstring>

namespace pixvane {

namespace {

// Bytes per pixel come from the pixmap format of the root depth (32 bits gives 4), masks only from
// a TrueColor root visual; otherwise the masks stay 0 and isSupported fails.
ServerPixelLayout layoutOf(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    ServerPixelLayout layout;
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == screen->root_depth) {
            layout.bytesPerPixel = it.data->bits_per_pixel / 8;
        }
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
        for (auto visual = xcb_depth_visuals_iterator(depths.data); visual.rem > 0;
             xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == screen->root_visual &&
                visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                layout.redMask = visual.data->red_mask;
                layout.greenMask = visual.data->green_mask;
                layout.blueMask = visual.data->blue_mask;
            }
        }
    }
    return layout;
}

// A picture to grab into, in memory the kernel may give in large pages: a
// fresh screen-sized buffer otherwise costs more in page faults than the
// grab itself. Null when the memory cannot be had.
QImage largeImage(QSize size) {
    // The image owns the buffer: QImage hands `memory` to freeLargeBuffer when its last copy goes.
    // Rows are exactly width * 4 bytes, with no padding.
    const auto stride = static_cast<std::size_t>(size.width()) * 4;
    void* memory = nullptr;
    try {
        memory = allocateLargeBuffer(stride * static_cast<std::size_t>(size.height()));
    } catch (const std::bad_alloc&) {
        return QImage();
    }
    return QImage(static_cast<uchar*>(memory), size.width(), size.height(), static_cast<qsizetype>(stride),
                  QImage::Format_RGB32, freeLargeBuffer, memory);
}

}  // namespace

// A failed connection leaves size 0 and no segment; PlainOnly never tries SHM, so every grab uses
// GetImage.
ScreenGrabber::ScreenGrabber(Mode mode, const char* display) : m_x(display) {
    if (!m_x.isValid()) {
        return;
    }
    const xcb_screen_t* screen = m_x.screen();
    m_screenSize = QSize(screen->width_in_pixels, screen->height_in_pixels);
    m_depth = screen->root_depth;
    m_layout = layoutOf(xcb_get_setup(m_x.get()), screen);
    // isValid needs m_layout, so SHM is only tried after layoutOf, and never for a screen that
    // cannot be converted.
    if (isValid() && mode == Mode::Auto) {
        setUpShm();
    }
}

ScreenGrabber::~ScreenGrabber() { dropShm(); }

// The server is told to detach first and the flush sends that at once; the segment was marked for
// removal in setUpShm, so the local detach lets it be freed.
void ScreenGrabber::dropShm() {
    if (m_shmId < 0) {
        return;
    }
    xcb_shm_detach(m_x.get(), m_shmSeg);
    xcb_flush(m_x.get());
    shmdt(m_shmData);
    m_shmId = -1;
    m_shmData = nullptr;
}

// The plain full-screen image is dropped and made again at the next grabScreenRows; after a resize
// no earlier rows are kept, so only a whole-screen read fills the new buffer.
void ScreenGrabber::followScreenSize(QSize size) {
    if (size.isEmpty() || size == m_screenSize || !m_x.isValid()) {
        return;
    }
    const bool hadShm = m_shmId >= 0;
    dropShm();
    m_screenSize = size;
    m_screenImage = QImage();
    // Only a grabber that had SHM gets it again, so PlainOnly and servers where SHM failed stay on
    // GetImage.
    if (hadShm) {
        setUpShm();
    }
}

// Any failure leaves m_shmId at -1, so grabs fall back to GetImage, and leaves nothing attached.
void ScreenGrabber::setUpShm() {
    XcbReply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(m_x.get(), xcb_shm_query_version(m_x.get()), nullptr));
    if (!version) {
        return;
    }
    // Rows of a ZPixmap are padded to 32 bits.
    const std::size_t bytes = (static_cast<std::size_t>(m_screenSize.width()) * m_layout.bytesPerPixel + 3) /
                              4 * 4 * static_cast<std::size_t>(m_screenSize.height());
    // A 1366 × 768 screen at 3 bytes a pixel has rows of 4098 bytes padded to 4100, 3148800 bytes
    // in all; mode 0600 limits the segment to this user.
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

// Callers pass an area already on the screen. With SHM the server writes the image at offset 0 of
// the segment. A plain reply must reach the end of the last row without its padding: 2 rows of
// 4098 bytes need 4100 + 4098. The reply is freed on return, after the rows are copied.
bool ScreenGrabber::grabInto(const QRect& area, std::uint8_t* dst, std::size_t dstStride) {
    if (area.isEmpty()) {
        return true;
    }
    // The protocol carries coordinates in 16 bits and sizes in unsigned 16 bits.
    const auto x = static_cast<std::int16_t>(area.x());
    const auto y = static_cast<std::int16_t>(area.y());
    const auto w = static_cast<std::uint16_t>(area.width());
    const auto h = static_cast<std::uint16_t>(area.height());
    const std::size_t rowBytes = static_cast<std::size_t>(w) * m_layout.bytesPerPixel;
    // Rows of a ZPixmap are padded to 32 bits.
    const std::size_t sourceStride = (rowBytes + 3) / 4 * 4;
    const std::uint8_t* source = nullptr;
    XcbReply<xcb_shm_get_image_reply_t> shmReply;
    XcbReply<xcb_get_image_reply_t> plainReply;
    if (m_shmId >= 0) {
        shmReply.reset(xcb_shm_get_image_reply(
            m_x.get(),
            xcb_shm_get_image(m_x.get(), m_x.root(), x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSeg, 0),
            nullptr));
        if (!shmReply) {
            return false;
        }
        source = m_shmData;
    } else {
        plainReply.reset(xcb_get_image_reply(
            m_x.get(), xcb_get_image(m_x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_x.root(), x, y, w, h, ~0u),
            nullptr));
        if (!plainReply || static_cast<std::size_t>(xcb_get_image_data_length(plainReply.get())) <
                               sourceStride * (h - 1) + rowBytes) {
            return false;
        }
        source = xcb_get_image_data(plainReply.get());
    }
    if (m_layout.isNativeRgb32()) {
        if (source == dst && sourceStride == dstStride) {
            return true;
        }
        // Only rowBytes are copied per row, skipping the source padding; the destination stride
        // may be wider, as when grab writes into the middle of its image.
        for (int row = 0; row < h; ++row) {
            std::memcpy(dst + row * dstStride, source + row * sourceStride, rowBytes);
        }
        return true;
    }
    // convertRow writes 4 bytes per pixel whatever the source pixel size.
    for (int row = 0; row < h; ++row) {
        convertRow(m_layout, source + row * sourceStride,
                   reinterpret_cast<std::uint32_t*>(dst + row * dstStride), w);
    }
    return true;
}

// An empty area gives a null image and Ok. `out` is reused when it already has the area's size in
// RGB32, else replaced by a large-page image. For area (−10, 0, 100, 50) only (0, 0, 90, 50) is
// read, into `out` from column 10, 40 bytes in.
GrabStatus ScreenGrabber::grab(const QRect& area, QImage& out) {
    if (!m_x.isValid()) {
        return GrabStatus::Failed;
    }
    if (!m_layout.isSupported()) {
        return GrabStatus::UnsupportedDepth;
    }
    if (area.width() <= 0 || area.height() <= 0) {
        out = QImage();
        return GrabStatus::Ok;
    }
    if (out.size() != area.size() || out.format() != QImage::Format_RGB32) {
        out = largeImage(area.size());
        if (out.isNull()) {
            return GrabStatus::Failed;
        }
    }
    const QRect onScreen = area.intersected(QRect(QPoint(0, 0), m_screenSize));
    if (onScreen != area) {
        // A reused `out` may still hold an earlier grab, so the off-screen part is cleared each
        // time.
        out.fill(Qt::black);
    }
    if (onScreen.isEmpty()) {
        return GrabStatus::Ok;
    }
    std::uint8_t* dst = out.bits() + static_cast<std::size_t>(onScreen.y() - area.y()) * out.bytesPerLine() +
                        static_cast<std::size_t>(onScreen.x() - area.x()) * 4;
    return grabInto(onScreen, dst, static_cast<std::size_t>(out.bytesPerLine())) ? GrabStatus::Ok
                                                                                 : GrabStatus::Failed;
}

const std::uint8_t* ScreenGrabber::grabScreen() {
    const RowBand whole{0, m_screenSize.height()};
    return grabScreenRows(std::span(&whole, 1));
}

// The fast path needs the segment and RGB32 rows: each request names its band's byte offset in the
// segment, top * width * 4, so a band at row 100 of a 1920-wide screen lands at 768000. Every
// reply is fetched even after one fails, so none is left unread. Otherwise rows go into
// m_screenImage through grabInto, stopping at the first failure.
const std::uint8_t* ScreenGrabber::grabScreenRows(std::span<const RowBand> bands) {
    if (!isValid()) {
        return nullptr;
    }
    const int width = m_screenSize.width();
    const auto stride = static_cast<std::size_t>(width) * 4;
    if (m_shmId >= 0 && m_layout.isNativeRgb32()) {
        // Each band straight into its place in the segment, all requests
        // sent before the first reply is awaited.
        std::vector<xcb_shm_get_image_cookie_t> cookies;
        cookies.reserve(bands.size());
        for (const RowBand& band : bands) {
            cookies.push_back(xcb_shm_get_image(
                m_x.get(), m_x.root(), 0, static_cast<std::int16_t>(band.top),
                static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(band.height), ~0u,
                XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSeg, static_cast<std::uint32_t>(band.top * stride)));
        }
        bool ok = true;
        for (const xcb_shm_get_image_cookie_t cookie : cookies) {
            const XcbReply<xcb_shm_get_image_reply_t> reply(
                xcb_shm_get_image_reply(m_x.get(), cookie, nullptr));
            ok = ok && reply != nullptr;
        }
        return ok ? m_shmData : nullptr;
    }
    // A new image is uninitialised; rows outside the bands stay undefined until they are read.
    if (m_screenImage.size() != m_screenSize) {
        m_screenImage = QImage(m_screenSize, QImage::Format_RGB32);
        if (m_screenImage.isNull()) {
            return nullptr;
        }
    }
    for (const RowBand& band : bands) {
        if (!grabInto(QRect(0, band.top, width, band.height),
                      m_screenImage.bits() + static_cast<std::size_t>(band.top) * stride, stride)) {
            return nullptr;
        }
    }
    return m_screenImage.constBits();
}

}  // namespace pixvane
