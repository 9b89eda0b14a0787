#pragma once

#include "editor/core/mark_document.h"

#include <QGraphicsScene>
#include <QImage>
#include <QUndoStack>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QGraphicsRectItem;

namespace pixvane {

class MarkItem;
class TextTyping;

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

// The editor's picture with its marks, as the view shows them: the
// document's picture as the background, drawn as it is, and an item for
// each of the document's marks, kept in step with it. The scene holds what
// the pointer is doing; every change it makes is a step of the document.
class AnnotationScene : public QGraphicsScene {
    Q_OBJECT
  public:
    // Tells the user something in a message (a text refused as too long).
    using Tell = std::function<void(const QString& message)>;

    AnnotationScene(const QImage& picture, Tell tell, QObject* parent = nullptr);
    ~AnnotationScene() override;

    const QImage& picture() const { return m_document.picture(); }
    QUndoStack& history() { return m_document.history(); }

    EditorTool tool() const { return m_tool; }
    void setTool(EditorTool tool);
    const MarkStyle& style() const { return m_style; }
    // The style of new marks; the selected marks take it too, in one step.
    void setStyle(const MarkStyle& style);
    // How many picture pixels one screen pixel of the view covers: handles
    // are grabbed in screen pixels.
    void setPixelsPerScreenPixel(double pixels) { m_pixelsPerScreenPixel = pixels; }

    // The document's marks' items, bottom to top.
    std::vector<MarkItem*> markItems() const;
    std::vector<MarkItem*> selectedMarks() const;
    // What the view shows, bottom to top: the document's marks as a gesture
    // in progress has them, a mark being drawn on top; a text being typed
    // as typed so far (unless it is empty), in its place or on top.
    std::vector<Mark> marks() const;
    // Those marks drawn on the picture: what the editor gives back.
    QImage flattened() const;
    // A mark being drawn (not yet in the history).
    bool isDrawing() const { return m_drawn != nullptr || m_cropBand != nullptr; }
    // The text being typed in place (the Text tool's click, a double-click
    // on a text), or none.
    TextTyping* typing() const { return m_typing.get(); }
    // Ends the typing as Ctrl+Enter does: a new text becomes a mark, an
    // edited one gets its new words (each one step); an emptied text is no
    // mark.
    void finishTyping();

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
    // Types `item`'s text again in place, the caret at its end (at the
    // point of a double-click on it); done, one step.
    void editText(MarkItem& item);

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
    // Puts the items in step with the document: one for each mark, showing
    // it where the document has it, stacked as the document stacks them.
    void follow();
    std::vector<MarkItem*> shownItems() const;
    std::vector<int> selectedSerials() const;
    // The document's mark of that serial in the scene, or none.
    MarkItem* markInScene(int serial) const;
    // What hiding mark `item` shows in its area (within the picture), made
    // with all the others as flattened() makes them (hiddenAreas); kept
    // until a hiding mark or the picture changes: a blur over a large box
    // takes longer than a repaint may.
    const QImage& hiddenPixelsOf(const MarkItem& item);
    MarkItem* makeItem(int serial, const Mark& mark);
    bool gestureInProgress() const;
    // Puts back what the gesture in progress changed and ends it; the
    // mouse is then ignored until its button is let go. True when it had
    // changed something.
    bool takeBackGesture();
    // Ends the gesture in progress: the history moved under it.
    void dropGesture();
    void startDrawing(QPointF at);
    void continueDrawing(QPointF at);
    void finishDrawing();
    void finishMoving();
    Mark newMark(QPointF from, QPointF to) const;
    // Typing starts on `mark`, a text, for the document's mark `serial` (0
    // for a new one).
    void startTyping(int serial, const Mark& mark, qsizetype cursor);
    void endTyping(bool keep);

    MarkDocument m_document;
    Tell m_tell;
    EditorTool m_tool = EditorTool::Select;
    MarkStyle m_style;
    double m_pixelsPerScreenPixel = 1;
    // Every mark's item, by serial; out of the scene while its mark is out
    // of the document (undone, deleted), so that it comes back as it went.
    std::map<int, std::unique_ptr<MarkItem>> m_items;
    qint64 m_shownPicture = 0;

    // Drawing a new mark (in no step yet), or the crop's band.
    MarkItem* m_drawn = nullptr;
    QGraphicsRectItem* m_cropBand = nullptr;
    QPointF m_start;
    // A gesture names its marks by serial, never by pointer: a history
    // step may take a mark out of the scene under the gesture's hands.
    // Resizing a mark by a handle.
    std::optional<int> m_resized;
    int m_handle = 0;
    // Moving the selected marks as Qt drags them.
    bool m_moving = false;
    // A gesture was taken back while the button was down.
    bool m_ignoreUntilRelease = false;
    // The text being typed. The one typed last lives on until the next
    // starts: the keys that end it arrive in its own event handler.
    std::unique_ptr<TextTyping> m_typing;
    std::unique_ptr<TextTyping> m_typed;
    // The hiding marks' pixels, by serial, and what they were made from.
    std::map<int, QImage> m_hidden;
    std::vector<Mark> m_hiddenMarks;
    std::vector<int> m_hiddenSerials;
    qint64 m_hiddenPicture = 0;
};

}  // namespace pixvane
