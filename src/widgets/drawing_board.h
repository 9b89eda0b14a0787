#pragma once

#include "common/picture_bytes.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace pixvane {

// A control that shows a picture pixel for pixel at its own size. Whatever is
// drawn on it lives in an image exactly the board's size; clearing brings back
// the background picture (scaled down when it is larger than the board) on the
// background colour.
//
// Sizes and drawing positions count in the board's pixels. A board that shows
// pictures (the viewer, the processor, the frozen screen) counts in device
// pixels, so that under any interface scale one picture pixel is one screen
// pixel and the widget's own size follows the picture's; other boards (small
// previews) count in the interface's pixels, like every other widget.
class DrawingBoard : public QWidget {
    Q_OBJECT
  public:
    explicit DrawingBoard(QWidget* parent = nullptr);

    void setDevicePixels(bool on);
    bool usesDevicePixels() const { return m_devicePixels; }
    // The size of the content in the board's pixels, and setting it: the
    // widget takes the size that covers it.
    QSize pixelSize() const;
    void setPixelSize(QSize size);
    // The board pixel under a point of the widget.
    QPoint pixelAt(QPointF position) const;
    // Board pixels per widget pixel: the device pixel ratio, or 1.
    qreal pixelRatio() const;

    // Clears the content back to the background.
    void clear();

    // The background picture becomes the board's content at once and on every
    // clear. A null image removes it.
    void setBackgroundPicture(const QImage& picture);
    void setBackgroundPicture(const PictureBytes& picture);
    const QImage& backgroundPicture() const { return m_background; }
    void setBackgroundColour(const QColor& colour);

    // Draws `picture` with its top-left corner at (x, y), at its own size.
    void drawPicture(const QImage& picture, int x, int y);
    // Draws the part `part` of `picture` at the same place on the board, as
    // a picture of the board's size laid over it would show there.
    void drawPicturePart(const QImage& picture, const QRect& part);
    // The same for picture bytes (BMP, JPEG, GIF, ...); a 24-bit BMP of the
    // board's size goes straight into the board's pixels.
    void drawPicture(const PictureBytes& picture, int x, int y);
    // Draws `picture` stretched into the rectangle at (x, y) of the given
    // extent. A negative width draws it mirrored left-right with its left edge
    // at x (covering x + width .. x); a negative height mirrors top-bottom.
    void drawPictureStretched(const QImage& picture, int x, int y, int width, int height);
    // Draws `picture` at (x, y) with every colour inverted.
    void drawPictureInverted(const QImage& picture, int x, int y);
    // Outline of the rectangle with corners (x1, y1) and (x2, y2), in any order.
    void drawRectangleOutline(int x1, int y1, int x2, int y2, const QColor& colour);
    // Copies the area of `source` at (sx, sy) of the given size into this board
    // at (dx, dy). Parts outside either board are skipped.
    void copyFrom(const DrawingBoard& source, int sx, int sy, int width, int height, int dx, int dy);
    // Puts a ready-made image on the board at (0, 0), resizing it to the image.
    void setContent(const QImage& image);

    // What the board shows, at its own size, as a 24-bit BMP.
    PictureBytes BoardSnapshot() const;
    const QImage& content() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void paintBackground(QImage& target) const;
    void syncContentSize() const;
    QSize widgetSizeFor(QSize pixels) const;

    mutable QImage m_content;
    QImage m_background;
    QColor m_backgroundColour = Qt::white;
    bool m_devicePixels = false;
    QSize m_pixelSize;  // with device pixels: the content's size
};

// The main window's viewer and the processor show "no picture" as a board of
// this size.
inline constexpr QSize kEmptyBoardSize(2, 2);
// Larger than the empty board on either side: a picture one pixel wide or
// high is a picture like any other.
bool holdsPicture(QSize picture);
bool holdsPicture(const DrawingBoard& board);
// Larger on both sides: what clearing the main window's picture asks for.
bool exceedsEmptyBoard(QSize picture);
bool exceedsEmptyBoard(const DrawingBoard& board);

}  // namespace pixvane
