/*
 * A widget showing the recording's frame with a pointer picture drawn over it. At scale 1,
 * paintEvent converts only the exposed parts of the frame straight from the pixel span into a
 * scratch image, one frame pixel per device pixel. At any other scale the whole frame is kept
 * converted in m_converted, showChange converts each written area into it, and paintScaled draws
 * it smoothly scaled. setFrame and showChange only mark regions for repainting; painting happens
 * in paintEvent. The board keeps a std::span, a view, so the pixels must stay valid while it shows
 * them.
 */
#include "player/player_board.h"

#include "player/frame_pixels.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace pixvane {

namespace {

// The pointer picture's side, which is also the area repainted for the pointer.
constexpr int kPointerSide = 32;

// 'X' black outline, '.' white fill, anything else transparent; rows not
// listed are transparent.
constexpr std::array<std::string_view, 19> kArrow = {
    "X",         "XX",        "X.X",        "X..X",        "X...X",     "X....X",   "X.....X",
    "X......X",  "X.......X", "X........X", "X.....XXXXX", "X..X..X",   "X.X X..X", "XX  X..X",
    "X    X..X", "     X..X", "      X..X", "      X..X",  "       XX",
};

}  // namespace

// Draws kArrow into a transparent 32 by 32 image: 'X' becomes opaque black, '.' opaque white.
QImage PlayerBoard::pointerPicture() {
    QImage picture(kPointerSide, kPointerSide, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (std::size_t y = 0; y < kArrow.size(); ++y) {
        for (std::size_t x = 0; x < kArrow[y].size(); ++x) {
            const char c = kArrow[y][x];
            if (c == 'X' || c == '.') {
                picture.setPixel(static_cast<int>(x), static_cast<int>(y),
                                 c == 'X' ? 0xFF000000u : 0xFFFFFFFFu);
            }
        }
    }
    return picture;
}

PlayerBoard::PlayerBoard(QWidget* parent) : QWidget(parent), m_pointerPicture(pointerPicture()) {
    setObjectName(QStringLiteral("画板1"));
    // Every pixel is painted here; Qt need not clear anything first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayerBoard::setFrame(std::span<const std::uint8_t> pixels, int width, int height) {
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    // The old converted copy is dropped; it is rebuilt in full only when scaled, since at scale 1
    // painting reads the pixels directly.
    m_converted = QImage();
    if (m_scale != 1.0) {
        convert(PixelRect{0, 0, width, height});
    }
    resizeToFrame();
    update();
}

void PlayerBoard::setScale(double scale) {
    // Scales above 1 are brought down to 1; the lower bound keeps the size above zero.
    scale = std::clamp(scale, 1e-4, 1.0);
    if (scale == m_scale) {
        // The window may have moved to a screen of another scale.
        resizeToFrame();
        return;
    }
    m_scale = scale;
    if (m_scale == 1.0) {
        m_converted = QImage();
    } else if (m_converted.isNull() && !m_pixels.empty()) {
        convert(PixelRect{0, 0, m_width, m_height});
    }
    resizeToFrame();
    update();
}

void PlayerBoard::resizeToFrame() {
    // One frame pixel per device pixel at scale 1, whatever the interface
    // scale.
    const qreal ratio = devicePixelRatioF();
    // Example: a 1920 by 1080 frame at scale 1 on a screen of ratio 2 gives a widget of 960 by 540
    // logical pixels.
    resize(static_cast<int>(std::ceil(m_width * m_scale / ratio)),
           static_cast<int>(std::ceil(m_height * m_scale / ratio)));
}

void PlayerBoard::convert(const PixelRect& area) {
    if (m_pixels.empty() || area.empty()) {
        return;
    }
    if (m_converted.isNull()) {
        m_converted = QImage(m_width, m_height, QImage::Format_RGB32);
        if (m_converted.isNull()) {
            return;  // no memory for it: painted black
        }
        // A new image holds nothing yet, so a partial area first converts the whole frame; the
        // inner call finds the image allocated and fills all of it.
        if (area.width != m_width || area.height != m_height) {
            convert(PixelRect{0, 0, m_width, m_height});
            return;
        }
    }
    // Stride in 32-bit words; the output pointer starts at the area's top-left pixel in the
    // converted copy.
    const auto stride = static_cast<std::size_t>(m_converted.bytesPerLine()) / 4;
    frameToRgb32(m_pixels, m_width, m_height, area,
                 reinterpret_cast<std::uint32_t*>(m_converted.bits()) +
                     static_cast<std::size_t>(area.y) * stride + static_cast<std::size_t>(area.x),
                 stride);
}

QRect PlayerBoard::logicalRect(const PixelRect& area) const {
    // Frame pixels to logical pixels: the scale divided by the screen's ratio.
    const qreal factor = m_scale / devicePixelRatioF();
    QRect rect =
        QRectF(area.x * factor, area.y * factor, area.width * factor, area.height * factor).toAlignedRect();
    // Smooth scaling blends each pixel into its neighbours.
    return m_scale == 1.0 ? rect : rect.adjusted(-1, -1, 1, 1);
}

QRect PlayerBoard::pointerRect(PointerPosition at) const {
    return logicalRect(PixelRect{at.x, at.y, kPointerSide, kPointerSide});
}

void PlayerBoard::showChange(const PixelRect& area, PointerPosition pointer) {
    if (!area.empty()) {
        if (m_scale != 1.0) {
            convert(area);
        }
        update(logicalRect(area));
    }
    // When the pointer moved, its old place is repainted as well, which erases it.
    if (m_pointer != pointer) {
        if (m_pointer) {
            update(pointerRect(*m_pointer));
        }
        m_pointer = pointer;
    }
    // The pointer picture is drawn over the frame, so it is repainted
    // wherever the frame under it was.
    update(pointerRect(pointer));
}

void PlayerBoard::paintScaled(QPainter& painter, const QRegion& region) {
    painter.setClipRegion(region);
    const qreal factor = m_scale / devicePixelRatioF();
    const QRectF shown(0, 0, m_width * factor, m_height * factor);
    // No converted copy, because no frame yet or no memory for it, so everything shows black.
    if (m_converted.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The rounding edge beyond the scaled frame.
        painter.fillRect(QRegion(rect()).subtracted(QRegion(shown.toAlignedRect())).boundingRect(),
                         Qt::black);
        painter.drawImage(shown, m_converted);
    }
    if (m_pointer) {
        // The target rectangle sets the pointer's size here, so the picture's own ratio is reset
        // to 1.
        m_pointerPicture.setDevicePixelRatio(1.0);
        painter.drawImage(QRectF(m_pointer->x * factor, m_pointer->y * factor, kPointerSide * factor,
                                 kPointerSide * factor),
                          m_pointerPicture);
    }
}

void PlayerBoard::paintEvent(QPaintEvent* event) {
    ++m_paints;
    QPainter painter(this);
    if (m_scale != 1.0) {
        paintScaled(painter, event->region());
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QRect frame(0, 0, m_width, m_height);
    for (const QRect& logical : event->region()) {
        // Logical to device pixels, which are frame pixels at scale 1: with ratio 1.5, logical
        // (10, 10, 20, 20) becomes device (15, 15, 30, 30).
        const QRect device = QRectF(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                                    logical.height() * ratio)
                                 .toAlignedRect();
        const QRect inFrame = m_pixels.empty() ? QRect() : device & frame;
        if (inFrame != device) {
            // Before the first frame, or the rounding edge of a scaled board.
            painter.fillRect(logical, Qt::black);
        }
        if (inFrame.isEmpty()) {
            continue;
        }
        // The scratch image only grows, to the largest exposed rectangle so far, and is reused by
        // later paints.
        if (m_scratch.width() < inFrame.width() || m_scratch.height() < inFrame.height()) {
            m_scratch = QImage(std::max(m_scratch.width(), inFrame.width()),
                               std::max(m_scratch.height(), inFrame.height()), QImage::Format_RGB32);
            m_scratch.setDevicePixelRatio(ratio);
        }
        frameToRgb32(m_pixels, m_width, m_height,
                     PixelRect{inFrame.x(), inFrame.y(), inFrame.width(), inFrame.height()},
                     reinterpret_cast<std::uint32_t*>(m_scratch.bits()),
                     static_cast<std::size_t>(m_scratch.bytesPerLine()) / 4);
        // Drawn at the logical position; the scratch image's ratio makes each of its pixels cover
        // one device pixel.
        painter.drawImage(QPointF(inFrame.x() / ratio, inFrame.y() / ratio), m_scratch,
                          QRect(0, 0, inFrame.width(), inFrame.height()));
    }
    if (m_pointer) {
        // With the screen's ratio the 32 picture pixels cover 32 device pixels, the size of 32
        // frame pixels at scale 1.
        m_pointerPicture.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(m_pointer->x / ratio, m_pointer->y / ratio), m_pointerPicture);
    }
}

}  // namespace pixvane
