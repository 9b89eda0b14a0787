#pragma once

#include <QObject>
#include <QSize>

class QEvent;
class QWidget;

namespace pixvane {

// Tiling desktops float a new window whose least and largest sizes are the
// same, and leave a floating window floating; any other they tile, into
// half a screen or less, too small for a picture or a recording shown pixel
// for pixel. Made for a window about to be shown, this asks it to float: the
// window maps at its size, fixed, and becomes resizable as before once its
// first frame is on the screen. Goes with the window.
class FloatWhenMapped : public QObject {
  public:
    // `window` is a top-level window already made (it has its QWindow).
    explicit FloatWhenMapped(QWidget& window);

    // Resizable as before, now or before the window was ever mapped; this
    // object then goes.
    void letResize();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& m_window;
    QSize m_least;
    QSize m_most;
};

}  // namespace pixvane
