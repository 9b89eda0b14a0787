#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QScrollBar;

namespace pixvane {

class DrawingBoard;

// Where a board centred in a viewport has its top-left corner: negative on a
// side where the board is the larger.
QPoint centreBoard(QSize viewport, QSize board);

// The viewport 图片框1: shows a picture pixel for pixel on its board 画板1
// and scrolls it with 横向滚动条1 along its lower edge and 纵向滚动条1 along
// its right one. The bars are children of the viewer's parent, beside the
// viewport rather than over it; they show and hide with it. Empty, the board
// is kEmptyBoardSize.
class PictureViewer : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBarThickness = 16;
    enum class Placement {
        TopLeft,  // the view starts at the picture's top-left corner
        Centred,  // the picture's middle is the viewport's
    };
    struct Options {
        Placement placement = Placement::TopLeft;
        // Pixels a wheel notch or an arrow of a bar scrolls. 0: the wheel is
        // left to the parent and the arrows keep the bars' own step.
        int scrollStep = 0;
        // Paints the viewport where the board leaves it uncovered; without
        // one, the palette's background shows.
        std::function<void(QPainter& painter, const QRect& area)> background;
    };

    PictureViewer(Options options, QWidget* parent);

    DrawingBoard& board() const { return *m_board; }
    QScrollBar& horizontalBar() const { return *m_horizontalBar; }
    QScrollBar& verticalBar() const { return *m_verticalBar; }

    // Takes `area` of the parent: the viewport, the vertical bar along its
    // right edge and the horizontal one below it. Sizes stop at 0.
    void setArea(const QRect& area);
    // The board where the placement puts it, the bars with it.
    void placeBoard();
    // Scroll maxima from the board and viewport sizes: board - viewport + 3,
    // negative where the picture fits. The top-left viewer's bars show a
    // negative maximum as 0, the centred one's as that value alone.
    void updateScrollRanges();
    int horizontalMaximum() const { return m_horizontalMaximum; }
    int verticalMaximum() const { return m_verticalMaximum; }
    void resetScrollPositions();

    // The board at the viewport's corner, showing `picture` at its size.
    void showPicture(const QImage& picture);
    // Back to the empty board; the scroll ranges stay as they were.
    void clear();
    bool holdsPicture() const;

    void setVisible(bool visible) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QScrollBar* makeBar(Qt::Orientation side, const QString& name);
    bool scrollByWheel(const QWheelEvent& wheel);
    void showRange(QScrollBar& bar, int maximum) const;

    Options m_options;
    DrawingBoard* m_board = nullptr;
    QScrollBar* m_horizontalBar = nullptr;
    QScrollBar* m_verticalBar = nullptr;
    int m_horizontalMaximum = 0;
    int m_verticalMaximum = 0;
};

}  // namespace pixvane
