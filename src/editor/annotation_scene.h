#pragma once

#include "editor/core/marks.h"

#include <QGraphicsScene>
#include <QImage>
#include <QUndoStack>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QGraphicsRectItem;

namespace pixvane {

class MarkItem;

// What the editor's pointer does.
enum class EditorTool {
    Select,
    Arrow,
    Line,
    Rectangle,
    Ellipse,
    Pen,
    Highlighter,
    Text,
    Number,
    Pixelate,
    SolidBox,
    Blur,
    Crop,
};

// How new marks look (and what a change of it does to the selected ones).
struct MarkStyle {
    QColor colour = QColor(230, 30, 30);
    double width = 3;
    bool filled = false;
    QString fontFamily;
    double fontSize = 24;
    TextBackdrop backdrop = TextBackdrop::Outline;

    bool operator==(const MarkStyle& other) const = default;
};

inline constexpr double kThinnestMark = 1;
inline constexpr double kThickestMark = 64;

// A picture with marks on it, in picture pixels: the capture is the
// background, drawn as it is, and every mark an item that stays editable.
// Every change is a step of `history()`.
class AnnotationScene : public QGraphicsScene {
    Q_OBJECT
  public:
    // Asks the user for a text, new (empty) or to edit; none when cancelled.
    using AskText = std::function<std::optional<QString>(const QString& current)>;

    AnnotationScene(const QImage& picture, AskText askText, QObject* parent = nullptr);
    ~AnnotationScene() override;

    const QImage& picture() const { return m_picture; }
    QUndoStack& history() { return m_history; }

    EditorTool tool() const { return m_tool; }
    void setTool(EditorTool tool);
    const MarkStyle& style() const { return m_style; }
    // The style of new marks; the selected marks take it too, in one step.
    void setStyle(const MarkStyle& style);
    // How many picture pixels one screen pixel of the view covers: handles
    // are grabbed in screen pixels.
    void setPixelsPerScreenPixel(double pixels) { m_pixelsPerScreenPixel = pixels; }

    // Bottom to top.
    std::vector<MarkItem*> markItems() const;
    std::vector<Mark> marks() const;
    std::vector<MarkItem*> selectedMarks() const;
    // The picture with every mark drawn on it: what the editor gives back.
    QImage flattened() const;
    // A mark being drawn (not yet in the history).
    bool isDrawing() const { return m_drawn != nullptr || m_cropBand != nullptr; }

    // Ctrl+Z and Ctrl+Y. A gesture still in progress (a mark being drawn,
    // moved or resized) is taken back first: when it changed anything, that
    // is all Ctrl+Z does. The rest of the gesture then does nothing.
    void undo();
    void redo();

    // Each one step of the history. A gesture in progress is taken back
    // first, as by undo: a step never starts from a half-dragged mark.
    void addMark(const Mark& mark);
    void deleteSelection();
    void nudgeSelection(QPointF offset);
    void bringSelectionToFront();
    void sendSelectionToBack();
    void copySelection();
    void paste();
    void crop(QRect area);
    void editText(MarkItem& item);

    // For the history's steps.
    void attach(MarkItem* item);
    void detach(MarkItem* item);
    void setPicture(const QImage& picture);
    // Numbered markers count 1, 2, 3 … in the order they were made.
    void renumber();
    // What hiding mark `item` shows in its area (within the picture), made
    // with all the others as flattened() makes them (hiddenAreas); kept
    // until a hiding mark or the picture changes: a blur over a large box
    // takes longer than a repaint may.
    const QImage& hiddenPixelsOf(const MarkItem& item);

  signals:
    void pictureResized(QSize size);
    // The style changed from the scene itself (the wheel while drawing).
    void styleChanged(const pixvane::MarkStyle& style);

  protected:
    void drawBackground(QPainter* painter, const QRectF& area) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

  private:
    MarkItem* makeItem(const Mark& mark);
    // The mark of that serial in the scene, or none (undone, deleted).
    MarkItem* markInScene(int serial) const;
    // Every step goes into the history here.
    void record(QUndoCommand* step);
    bool gestureInProgress() const;
    // Puts back what the gesture in progress changed and ends it; the
    // mouse is then ignored until its button is let go. True when it had
    // changed something.
    bool takeBackGesture();
    // Ends the gesture in progress without touching any mark: the history
    // moved under it.
    void dropGesture();
    void startDrawing(QPointF at);
    void continueDrawing(QPointF at);
    void finishDrawing();
    void finishMoving();
    Mark newMark(QPointF from, QPointF to) const;
    void arrange(bool toFront);

    QImage m_picture;
    AskText m_askText;
    QUndoStack m_history;
    EditorTool m_tool = EditorTool::Select;
    MarkStyle m_style;
    double m_pixelsPerScreenPixel = 1;
    int m_nextSerial = 1;

    // Drawing a new mark, or the crop's band.
    MarkItem* m_drawn = nullptr;
    QGraphicsRectItem* m_cropBand = nullptr;
    QPointF m_start;
    // A gesture names its marks by serial, never by pointer: a history
    // step may take a mark out of the scene, and free it, under the
    // gesture's hands.
    // Resizing a mark by a handle.
    std::optional<int> m_resized;
    int m_handle = 0;
    Mark m_beforeResize;
    // Moving the selection: where each selected mark was at the press.
    std::map<int, QPointF> m_pressPositions;
    // A gesture was taken back while the button was down.
    bool m_ignoreUntilRelease = false;
    std::vector<Mark> m_copied;
    // The hiding marks' pixels, by serial, and what they were made from.
    std::map<int, QImage> m_hidden;
    std::vector<Mark> m_hiddenMarks;
    std::vector<int> m_hiddenSerials;
    qint64 m_hiddenPicture = 0;
};

}  // namespace pixvane
