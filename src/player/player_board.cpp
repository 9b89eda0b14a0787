#include "player/player_board.h"

#include <QPaintEvent>
#include <QPainter>

#include <array>
#include <cmath>
#include <string_view>

#include "player/frame_pixels.h"

namespace pixvane {

namespace {

constexpr int kPointerSide = 32;

// 'X' black outline, '.' white fill, anything else transparent; rows not
// listed are transparent.
constexpr std::array<std::string_view, 19> kArrow = {
    "X",         "XX",        "X.X",        "X..X",        "X...X",     "X....X",   "X.....X",
    "X......X",  "X.......X", "X........X", "X.....XXXXX", "X..X..X",   "X.X X..X", "XX  X..X",
    "X    X..X", "     X..X", "      X..X", "      X..X",  "       XX",
};

}  // namespace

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
    // One frame pixel per device pixel, whatever the interface scale.
    const qreal ratio = devicePixelRatioF();
    resize(static_cast<int>(std::ceil(width / ratio)), static_cast<int>(std::ceil(height / ratio)));
    update();
}

QRect PlayerBoard::logicalRect(const PixelRect& area) const {
    const qreal ratio = devicePixelRatioF();
    return QRectF(area.x / ratio, area.y / ratio, area.width / ratio, area.height / ratio).toAlignedRect();
}

QRect PlayerBoard::pointerRect(PointerPosition at) const {
    return logicalRect(PixelRect{at.x, at.y, kPointerSide, kPointerSide});
}

void PlayerBoard::showChange(const PixelRect& area, PointerPosition pointer) {
    if (!area.empty()) {
        update(logicalRect(area));
    }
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

void PlayerBoard::paintEvent(QPaintEvent* event) {
    ++m_paints;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QRect frame(0, 0, m_width, m_height);
    for (const QRect& logical : event->region()) {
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
        if (m_scratch.width() < inFrame.width() || m_scratch.height() < inFrame.height()) {
            m_scratch = QImage(std::max(m_scratch.width(), inFrame.width()),
                               std::max(m_scratch.height(), inFrame.height()), QImage::Format_RGB32);
            m_scratch.setDevicePixelRatio(ratio);
        }
        frameToRgb32(m_pixels, m_width, m_height,
                     PixelRect{inFrame.x(), inFrame.y(), inFrame.width(), inFrame.height()},
                     reinterpret_cast<std::uint32_t*>(m_scratch.bits()),
                     static_cast<std::size_t>(m_scratch.bytesPerLine()) / 4);
        painter.drawImage(QPointF(inFrame.x() / ratio, inFrame.y() / ratio), m_scratch,
                          QRect(0, 0, inFrame.width(), inFrame.height()));
    }
    if (m_pointer) {
        m_pointerPicture.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(m_pointer->x / ratio, m_pointer->y / ratio), m_pointerPicture);
    }
}

}  // namespace pixvane
