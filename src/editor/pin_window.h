#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QScreen;
class QWindow;

namespace pixvane {

class Clipboard;
class Dialogs;
struct ProgramPlaces;

// A picture pinned on the desktop: a frameless window on top of the others,
// one picture pixel on one screen pixel at first, never larger than its
// screen (a larger picture is fitted into it). Dragged to move (by the
// desktop where it offers that), the wheel zooms around the pointer (past
// the screen's size the window shows part of the picture), a double-click or
// Esc closes it; its menu copies, saves or closes. Deletes itself when
// closed.
//
// It belongs to no other window and takes input whatever modal window the
// program has open (the editor that made it, the processor under that, a
// later editor), but a question the program asks (a message box or another
// of Qt's standard dialogs) is answered first: meanwhile the pin leaves the
// always-on-top layer, so that the question shows above it.
class PinWindow : public QWidget {
    Q_OBJECT
  public:
    PinWindow(const QImage& picture, Dialogs& dialogs, Clipboard& clipboard, const ProgramPlaces& places);

    // Shows the window with its top left corner at `topLeft`, in the
    // desktop's coordinates, on the screen there; kept on that screen. Where
    // programs cannot place their windows (Wayland) the desktop decides.
    void showAt(QPoint topLeft);

    double zoom() const { return m_zoom; }
    const QImage& picture() const { return m_picture; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // One picture pixel on one screen pixel, or the whole picture fitted into
    // the screen when it is larger; the picture's corner at the window's.
    void fitToScreen();
    // Zooms to `zoom` keeping the picture point under `pointer` (in the
    // window) under the pointer, as far as the screen allows.
    void zoomAround(double zoom, QPointF pointer);
    double ratio() const;
    // Makes the pin a follower of the topmost modal window, unless that is a
    // question; steps below a question while one is open.
    void followModalWindows();
    void setOnTop(bool onTop);

    QImage m_picture;
    // What is drawn: the picture in a format the painter scales without
    // converting the whole picture at every paint.
    QImage m_shown;
    Dialogs& m_dialogs;
    Clipboard& m_clipboard;
    const ProgramPlaces& m_places;
    double m_zoom = 1;  // screen pixels a picture pixel
    // The picture point, in picture pixels, at the window's top left corner:
    // not the picture's corner once the zoomed picture is larger than the
    // screen.
    QPointF m_offset;
    // The modal window the pin follows, so that Qt lets its input through.
    QPointer<QWindow> m_follows;
    bool m_following = false;  // re-entered from Qt's own modality update
    bool m_onTop = true;
    QPoint m_grab;       // where the pointer took the window, from its corner
    QPoint m_pressedAt;  // on the screen
    enum class Drag { None, Pressed, ByDesktop, Ourselves };
    Drag m_drag = Drag::None;
};

}  // namespace pixvane
