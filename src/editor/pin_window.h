#pragma once

#include <QImage>
#include <QWidget>

namespace pixvane {

class Clipboard;
class Dialogs;
struct ProgramPlaces;

// A picture pinned on the desktop: a frameless window on top of the others,
// one picture pixel on one screen pixel at first. Dragged to move (by the
// desktop where it offers that), the wheel
// zooms, a double-click or Esc closes it; its menu copies, saves or closes.
// Deletes itself when closed.
class PinWindow : public QWidget {
    Q_OBJECT
  public:
    PinWindow(const QImage& picture, Dialogs& dialogs, Clipboard& clipboard, const ProgramPlaces& places);

    // Shows the window with its top left corner at `topLeft`, in the
    // desktop's coordinates.
    void showAt(QPoint topLeft);

    double zoom() const { return m_zoom; }
    const QImage& picture() const { return m_picture; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void applyZoom(double zoom);

    QImage m_picture;
    Dialogs& m_dialogs;
    Clipboard& m_clipboard;
    const ProgramPlaces& m_places;
    double m_zoom = 1;
    QPoint m_grab;       // where the pointer took the window, from its corner
    QPoint m_pressedAt;  // on the screen
    enum class Drag { None, Pressed, ByDesktop, Ourselves };
    Drag m_drag = Drag::None;
};

}  // namespace pixvane
