#pragma once

#include "editor/core/marks.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QUndoCommand>

#include <vector>

namespace pixvane {

class AnnotationScene;
class MarkItem;

// The editor's history: each step is one of these, and each keeps marks
// (items and small records), never pictures; only a crop keeps the picture
// it cut, until it leaves the history. A mark out of the scene belongs to
// the step that took it out (an undone addition, a done removal), which
// deletes it with itself; one in the scene belongs to the scene.

// Marks added to the scene, or taken out of it.
class PlaceMarks : public QUndoCommand {
  public:
    enum class Way { Add, Remove };
    PlaceMarks(AnnotationScene& scene, std::vector<MarkItem*> items, Way way, const QString& text);
    ~PlaceMarks() override;
    void redo() override;
    void undo() override;

  private:
    void put(bool inScene);

    AnnotationScene& m_scene;
    std::vector<MarkItem*> m_items;
    Way m_way;
    bool m_inScene = true;  // where this step last left the marks
};

// Marks moved together. Moves of the same marks that follow each other are
// one step: nudging with the arrow keys is undone at once.
class MoveMarks : public QUndoCommand {
  public:
    MoveMarks(std::vector<MarkItem*> items, std::vector<QPointF> from, std::vector<QPointF> to);
    void redo() override;
    void undo() override;
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override;

  private:
    std::vector<MarkItem*> m_items;
    std::vector<QPointF> m_from;
    std::vector<QPointF> m_to;
};

// Marks whose records changed: resized, recoloured, a text edited.
class ChangeMarks : public QUndoCommand {
  public:
    ChangeMarks(AnnotationScene& scene, std::vector<MarkItem*> items, std::vector<Mark> before,
                std::vector<Mark> after, const QString& text);
    void redo() override;
    void undo() override;

  private:
    AnnotationScene& m_scene;
    std::vector<MarkItem*> m_items;
    std::vector<Mark> m_before;
    std::vector<Mark> m_after;
};

// Marks brought to the front or sent to the back.
class ArrangeMarks : public QUndoCommand {
  public:
    ArrangeMarks(std::vector<MarkItem*> items, std::vector<double> before, std::vector<double> after);
    void redo() override;
    void undo() override;

  private:
    std::vector<MarkItem*> m_items;
    std::vector<double> m_before;
    std::vector<double> m_after;
};

// The picture cut to `area`; the marks keep their places on it.
class CropPicture : public QUndoCommand {
  public:
    CropPicture(AnnotationScene& scene, QRect area);
    void redo() override;
    void undo() override;

  private:
    AnnotationScene& m_scene;
    QImage m_before;
    QRect m_area;
};

}  // namespace pixvane
