#pragma once

#include <QWidget>

namespace pixvane {

class DrawingBoard;
struct ProgramState;

// A borderless window over the whole screen holding one drawing board, 画板1,
// that shows the frozen screen. Its board's mouse events draw the rubber band
// and end the selection.
class RegionOverlay : public QWidget {
    Q_OBJECT
  public:
    // The creation handler: window and board cover the screen, no drag running.
    RegionOverlay(ProgramState& state, QSize screenSize);

    DrawingBoard& board() const { return *m_board; }

  signals:
    // Left button released at (x, y); the selection is normalised in the state.
    void selected();
    // Right button released, or Escape.
    void cancelled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void onLeftPressed(int x, int y);
    void onMoved(int x, int y);
    void onLeftReleased(int x, int y);

    ProgramState& m_state;
    DrawingBoard* m_board = nullptr;
};

}  // namespace pixvane
