#pragma once

#include "x11/xcb_handles.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>

namespace pixvane {

// Reads the pixels the screen shows. With MIT-SHM one shared segment the size
// of the screen is made once and reused by every grab, so grabbing at a high
// rate allocates nothing; without it (a remote display) it falls back to plain
// GetImage.
class ScreenGrabber {
  public:
    enum class Mode { Auto, PlainOnly };
    explicit ScreenGrabber(Mode mode = Mode::Auto, const char* display = nullptr);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    bool isValid() const { return m_valid; }
    bool usesShm() const { return m_shmId >= 0; }
    QSize screenSize() const { return m_screenSize; }

    // The screen area `area` (screen coordinates) as RGB32 of the area's size.
    // Parts outside the screen are black; nothing outside the screen is read.
    // Returns false when the server refused.
    bool grab(const QRect& area, QImage& out);

    // The whole screen as 32-bit blue-green-red-x pixels, top row first, rows
    // of screenSize().width() * 4 bytes. Valid until the next grab.
    const std::uint8_t* grabScreen();

  private:
    bool grabInto(const QRect& onScreen, std::uint8_t* dst, std::size_t dstStride);
    void setUpShm();

    XConnection m_x;
    QSize m_screenSize;
    bool m_valid = false;
    int m_shmId = -1;
    std::uint8_t* m_shmData = nullptr;
    std::uint32_t m_shmSeg = 0;
    QImage m_screenImage;  // the plain path's full-screen buffer
};

}  // namespace pixvane
