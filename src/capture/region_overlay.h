#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <vector>

class QMouseEvent;
class QScreen;

namespace pixvane {

class DrawingBoard;
class SelectionLoupe;

// A borderless window over the whole screen holding one drawing board, 画板1,
// that shows the frozen screen. Its board's mouse events draw the rubber band
// and end the selection. Positions and the selection count in screen pixels,
// whatever the interface scale.
class RegionOverlay : public QWidget {
    Q_OBJECT
  public:
    // The creation handler: window and board cover the screen, no drag
    // running. Given a monitor, the overlay covers that monitor only and
    // shows `screenSize` pixels there (its share of the screen).
    explicit RegionOverlay(QSize screenSize, QScreen* monitor = nullptr);
    // Shows the overlay over what it covers and gives it the keyboard.
    void showOverScreen();

    DrawingBoard& board() const { return *m_board; }
    SelectionLoupe& loupe() const { return *m_loupe; }
    bool isSelecting() const { return m_selecting; }
    // Moves the pointer by (dx, dy) pixels, kept on the screen, as if the
    // mouse had moved: corners can be placed to the pixel from the keyboard.
    void nudge(int dx, int dy);
    // The screen pixel the selection follows now.
    QPoint pointerPixel() const { return m_pointer; }

  signals:
    // Left button released: the rectangle between the press and the release
    // point, whichever way it was dragged (left, top, right - left, bottom - top).
    void selected(QRect rectangle);
    // Right button released, or Escape.
    void cancelled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The screen pixel under a mouse event; after a nudge, the nudged pixel
    // while the pointer stays where the nudge put it (the pointer itself
    // moves in interface pixels, which may be larger).
    QPoint eventPixel(const QMouseEvent& event);
    void onLeftPressed(int x, int y);
    void onMoved(int x, int y);
    void onLeftReleased(int x, int y);
    // Draws the rubber band with corners at the outline's edges.
    void showSelection(const QRect& outline);

    // Outside the selection, the frozen screen under this shade; the
    // outline's two rings, one light and one dark, so that one of them
    // stands out over any colour.
    static constexpr QColor kShade{0, 0, 0, 110};
    static constexpr QColor kOuterRing{255, 255, 255};
    static constexpr QColor kInnerRing{0, 0, 0};

    QScreen* m_monitor = nullptr;
    DrawingBoard* m_board = nullptr;
    SelectionLoupe* m_loupe = nullptr;
    // The drag: where the left button went down and the pointer's latest point.
    bool m_selecting = false;
    QPoint m_pointer;
    // Where nudges put the pointer (interface pixels), oldest first, until
    // the moves they cause come back.
    std::vector<QPoint> m_warps;
    int m_selLeft = 0;
    int m_selTop = 0;
    int m_selRight = 0;
    int m_selBottom = 0;
    // The frozen screen shaded, made from the picture with `m_shadedFrom`'s
    // key when a selection first needs it.
    QImage m_shaded;
    qint64 m_shadedFrom = 0;
};

}  // namespace pixvane
