/*
 * Keeps an RGB32 content image that each drawing call paints into and paintEvent shows, with a
 * background colour and an optional background picture under whatever is not drawn. The content is
 * sized lazily: each operation first runs syncContentSize, which resizes the image to the board's
 * pixel size and keeps what still fits. In device-pixel mode the board's size counts device
 * pixels, the widget is sized to cover them at the screen's ratio, and painting puts each content
 * pixel on one device pixel; otherwise board and widget pixels are one. The helpers at the end
 * compare a size with the empty board's.
 */
#include "widgets/drawing_board.h"

#include "bridge/picture_image.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace pixvane {

DrawingBoard::DrawingBoard(QWidget* parent) : QWidget(parent) {
    // Opaque painting holds because paintEvent covers every exposed pixel with content or
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_content = QImage(std::max(width(), 0), std::max(height(), 0), QImage::Format_RGB32);
    paintBackground(m_content);
}

void DrawingBoard::paintBackground(QImage& target) const {
    if (target.isNull()) {
        return;
    }
    target.fill(m_backgroundColour);
    if (m_background.isNull()) {
        return;
    }
    // A background that fits is drawn at its own size in the top-left corner, the rest left in the
    // colour; one larger in either direction is stretched smoothly over the whole target, its
    // proportions ignored.
    if (m_background.width() <= target.width() && m_background.height() <= target.height()) {
        QPainter painter(&target);
        painter.drawImage(0, 0, m_background);
    } else {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target.rect(), m_background);
    }
}

void DrawingBoard::clear() {
    syncContentSize();
    paintBackground(m_content);
    update();
}

void DrawingBoard::setBackgroundPicture(const QImage& picture) {
    m_background = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    clear();
}

void DrawingBoard::setBackgroundPicture(const PictureBytes& picture) {
    setBackgroundPicture(pictureToImage(picture));
}

void DrawingBoard::setBackgroundColour(const QColor& colour) {
    m_backgroundColour = colour;
    clear();
}

void DrawingBoard::resizeEvent(QResizeEvent*) { syncContentSize(); }

void DrawingBoard::setDevicePixels(bool on) {
    if (on == m_devicePixels) {
        return;
    }
    // The size read under the old mode is reapplied under the new, so the board keeps its pixel
    // count: 200x100 board pixels at ratio 2 become a 100x50 widget when device pixels turn on.
    m_pixelSize = pixelSize();
    m_devicePixels = on;
    setPixelSize(m_pixelSize);
}

qreal DrawingBoard::pixelRatio() const { return m_devicePixels ? devicePixelRatioF() : 1.0; }

QSize DrawingBoard::widgetSizeFor(QSize pixels) const {
    const qreal ratio = pixelRatio();
    // Rounded up so the widget covers every board pixel: 201 pixels at ratio 2 need 101 widget
    // pixels, the last one half filled.
    return {static_cast<int>(std::ceil(pixels.width() / ratio)),
            static_cast<int>(std::ceil(pixels.height() / ratio))};
}

QSize DrawingBoard::pixelSize() const {
    // In device-pixel mode the stored count is the size, since rounding up makes the widget size
    // ambiguous: 201 and 202 pixels both give 101 at ratio 2.
    return m_devicePixels ? m_pixelSize : size().expandedTo(QSize(0, 0));
}

void DrawingBoard::setPixelSize(QSize pixels) {
    pixels = pixels.expandedTo(QSize(0, 0));
    if (!m_devicePixels) {
        resize(pixels);
        return;
    }
    m_pixelSize = pixels;
    resize(widgetSizeFor(pixels));
    // The widget may keep its size when two pixel counts round alike, so no resize event would
    // follow; the content is synced here instead.
    syncContentSize();
    update();
}

QPoint DrawingBoard::pixelAt(QPointF position) const {
    // Floored, so a position maps to the board pixel it falls in: 10.7 at ratio 2 gives 21.
    const qreal ratio = pixelRatio();
    return {static_cast<int>(std::floor(position.x() * ratio)),
            static_cast<int>(std::floor(position.y() * ratio))};
}

// The ratio is known for certain once the board is on its screen.
void DrawingBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_devicePixels) {
        resize(widgetSizeFor(m_pixelSize));
    }
}

// Qt delays resize events of hidden widgets, so every operation first brings
// the content to the board's current size.
void DrawingBoard::syncContentSize() const {
    const QSize size = pixelSize();
    if (size == m_content.size()) {
        return;
    }
    // Content that still fits stays where it was; new area shows the background.
    QImage resized(size, QImage::Format_RGB32);
    if (!resized.isNull()) {
        paintBackground(resized);
        if (!m_content.isNull()) {
            QPainter painter(&resized);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, m_content);
        }
    }
    m_content = resized;
}

void DrawingBoard::drawPicture(const QImage& picture, int x, int y) {
    syncContentSize();
    if (m_content.isNull() || picture.isNull()) {
        return;
    }
    QPainter painter(&m_content);
    painter.drawImage(x, y, picture);
    update();
}

void DrawingBoard::drawPicturePart(const QImage& picture, const QRect& part) {
    syncContentSize();
    if (m_content.isNull() || picture.isNull()) {
        return;
    }
    QPainter painter(&m_content);
    painter.drawImage(part.topLeft(), picture, part);
    update();
}

void DrawingBoard::drawPicture(const PictureBytes& picture, int x, int y) {
    PictureInfo info;
    const QSize size = pixelSize();
    // The direct write needs the picture at the origin and exactly the board's size; anything
    // else, or a failed read or write, goes through a converted image.
    if (x == 0 && y == 0 && readPictureInfo(picture, info) && QSize(info.width, info.height) == size) {
        // The picture covers the whole board: neither the old content nor the
        // background would show, so a board of a new size skips both.
        if (m_content.size() != size) {
            m_content = QImage(size, QImage::Format_RGB32);
        }
        if (writePictureInto(picture, m_content)) {
            update();
            return;
        }
    }
    syncContentSize();
    drawPicture(pictureToImage(picture), x, y);
}

void DrawingBoard::drawPictureStretched(const QImage& picture, int x, int y, int width, int height) {
    syncContentSize();
    if (m_content.isNull() || picture.isNull() || width == 0 || height == 0) {
        return;
    }
    QImage source = picture;
    // A negative width or height mirrors the picture on that axis and measures the target from its
    // far side: x 50 with width -20 covers columns 30 to 49.
    if (width < 0 || height < 0) {
        source = picture.mirrored(width < 0, height < 0);
    }
    const QRect target(std::min(x, x + width), std::min(y, y + height), std::abs(width), std::abs(height));
    QPainter painter(&m_content);
    if (target.size() == source.size()) {
        painter.drawImage(target.topLeft(), source);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, source);
    }
    update();
}

void DrawingBoard::drawPictureInverted(const QImage& picture, int x, int y) {
    // Inverting works on an RGB32 copy, so the caller's picture is left as it was.
    QImage inverted = picture.convertToFormat(QImage::Format_RGB32);
    inverted.invertPixels();
    drawPicture(inverted, x, y);
}

void DrawingBoard::drawRectangleOutline(int x1, int y1, int x2, int y2, const QColor& colour) {
    syncContentSize();
    if (m_content.isNull()) {
        return;
    }
    QPainter painter(&m_content);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel stroke of a w x h rectangle covers w + 1 x h + 1 pixels, so the
    // lines fall exactly on both corners.
    const QRect rect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
    painter.drawRect(rect);
    update();
}

void DrawingBoard::copyFrom(const DrawingBoard& source, int sx, int sy, int width, int height, int dx,
                            int dy) {
    syncContentSize();
    source.syncContentSize();
    if (m_content.isNull() || source.m_content.isNull() || width <= 0 || height <= 0) {
        return;
    }
    // Clip the source rectangle to the source board, then the target to ours.
    QRect from = QRect(sx, sy, width, height).intersected(source.m_content.rect());
    // The target is clipped to our board, then the source is taken back from the clipped target so
    // both keep one size: copying 50 columns from sx 0 to dx 80 on a 100-wide board moves only
    // columns 0 to 19.
    QRect to = from.translated(dx - sx, dy - sy).intersected(m_content.rect());
    from = to.translated(sx - dx, sy - dy);
    if (to.isEmpty()) {
        return;
    }
    // Rows are copied as raw 32-bit pixels, without blending.
    for (int row = 0; row < to.height(); ++row) {
        const auto* src =
            reinterpret_cast<const std::uint32_t*>(source.m_content.constScanLine(from.y() + row)) + from.x();
        auto* dst = reinterpret_cast<std::uint32_t*>(m_content.scanLine(to.y() + row)) + to.x();
        std::copy(src, src + to.width(), dst);
    }
    update();
}

void DrawingBoard::setContent(const QImage& image) {
    // The board takes on the image's size as its pixel size.
    m_content = image.convertToFormat(QImage::Format_RGB32);
    setPixelSize(m_content.size());
    update();
}

PictureBytes DrawingBoard::BoardSnapshot() const {
    syncContentSize();
    return imageToPicture(m_content);
}

const QImage& DrawingBoard::content() const {
    syncContentSize();
    return m_content;
}

void DrawingBoard::paintEvent(QPaintEvent* event) {
    syncContentSize();
    QPainter painter(this);
    const QRect exposed = event->rect();
    if (!m_devicePixels) {
        painter.drawImage(exposed, m_content, exposed);
        return;
    }
    // Widget pixels over board pixels: under the painter's own scale the
    // two cancel, so each content pixel lands on one device pixel. What the
    // widget covers beyond the content (its last part pixel) is background.
    const qreal ratio = pixelRatio();
    const QRectF source(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio,
                        exposed.height() * ratio);
    // Only the part of the exposed area the content covers is drawn from it: at ratio 2, an
    // exposed 101x50 widget area over 201x100 content reads 201x100 content pixels, which cover
    // 100.5x50 widget pixels.
    const QRectF inside = source.intersected(QRectF(m_content.rect()));
    const QRectF covered(inside.topLeft() / ratio, inside.size() / ratio);
    if (covered != QRectF(exposed)) {
        // The background goes only where the content does not cover whole
        // widget pixels (beyond it, and its last part pixel at an odd size).
        const QPoint from(static_cast<int>(std::ceil(covered.left())),
                          static_cast<int>(std::ceil(covered.top())));
        const QPoint to(static_cast<int>(std::floor(covered.right())),
                        static_cast<int>(std::floor(covered.bottom())));
        // The clip leaves out the whole widget pixels the content covers; in the example, columns
        // 0 to 99 hold content, and column 100, under the half pixel, gets the background.
        painter.setClipRegion(QRegion(exposed).subtracted(QRegion(QRect(from, to - QPoint(1, 1)))));
        painter.fillRect(exposed, m_backgroundColour);
        painter.setClipping(false);
    }
    if (!inside.isEmpty()) {
        painter.drawImage(covered, m_content, inside);
    }
}

// A board holds a picture once it is larger than the empty board in either direction;
// exceedsEmptyBoard needs both directions.
bool holdsPicture(QSize picture) {
    return picture.width() > kEmptyBoardSize.width() || picture.height() > kEmptyBoardSize.height();
}

bool holdsPicture(const DrawingBoard& board) { return holdsPicture(board.pixelSize()); }

bool exceedsEmptyBoard(QSize picture) {
    return picture.width() > kEmptyBoardSize.width() && picture.height() > kEmptyBoardSize.height();
}

bool exceedsEmptyBoard(const DrawingBoard& board) { return exceedsEmptyBoard(board.pixelSize()); }

}  // namespace pixvane
