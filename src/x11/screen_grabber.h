#pragma once

#include "platform/screen_source.h"
#include "x11/pixel_layout.h"
#include "x11/xcb_handles.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <span>
#include <vector>

namespace pixvane {

// Whole-width rows [top, top + height) of the screen.
struct RowBand {
    int top = 0;
    int height = 0;
};

// Reads the pixels the screen shows. With MIT-SHM one shared segment the size
// of the screen is made once and reused by every grab, so grabbing at a high
// rate allocates nothing; without it (a remote display) it falls back to plain
// GetImage. Screens of 15, 16 and 30 bits are converted to 8 bits a channel.
class ScreenGrabber {
  public:
    enum class Mode { Auto, PlainOnly };
    explicit ScreenGrabber(Mode mode = Mode::Auto, const char* display = nullptr);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // Connected, whether or not the screen's pixels can be read.
    bool isConnected() const { return m_x.isValid(); }
    // Connected to a screen whose pixels we can convert.
    bool isValid() const { return m_x.isValid() && m_layout.isSupported(); }
    bool usesShm() const { return m_shmId >= 0; }
    QSize screenSize() const { return m_screenSize; }
    int depth() const { return m_depth; }
    const XConnection& connection() const { return m_x; }

    // The screen has become `size` (a monitor plugged in or out): the shared
    // segment is made again at that size. Nothing when it is empty or as
    // before.
    void followScreenSize(QSize size);

    // The screen area `area` (screen coordinates) as RGB32 of the area's size.
    // Parts outside the screen are black; nothing outside the screen is read.
    GrabStatus grab(const QRect& area, QImage& out);

    // The whole screen as 32-bit blue-green-red-x pixels, top row first, rows
    // of screenSize().width() * 4 bytes. Valid until the next grab.
    const std::uint8_t* grabScreen();
    // The same screen image with only the rows of `bands` read again (they
    // must lie on the screen); the other rows keep what an earlier grab read.
    // Null when a read fails.
    const std::uint8_t* grabScreenRows(std::span<const RowBand> bands);

  private:
    // Reads `area` (on the screen) and hands each row, in the server's
    // layout, to the copy into `dst`.
    bool grabInto(const QRect& onScreen, std::uint8_t* dst, std::size_t dstStride);
    void setUpShm();
    void dropShm();

    XConnection m_x;
    QSize m_screenSize;
    int m_depth = 0;
    ServerPixelLayout m_layout;
    int m_shmId = -1;
    std::uint8_t* m_shmData = nullptr;
    std::uint32_t m_shmSeg = 0;
    QImage m_screenImage;  // full-screen buffer when the server's rows are not RGB32
};

}  // namespace pixvane
