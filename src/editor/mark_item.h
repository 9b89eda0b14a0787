#pragma once

#include "editor/core/marks.h"

#include <QGraphicsItem>

#include <functional>
#include <optional>

namespace pixvane {

// One mark of the editor's document in its scene. It shows the mark where
// the document has it; a drag moves the item the way Qt moves items, and
// `sceneMark` is then the mark where the pointer has it, in picture pixels.
// A selected mark shows handles (markHandles).
class MarkItem : public QGraphicsItem {
  public:
    enum { Type = UserType + 1 };

    // What a hiding mark shows in its area (within the picture), worked out
    // by the scene for all hiding marks together.
    using HiddenPixels = std::function<const QImage&(const MarkItem&)>;

    // `picture` is the document's; it must outlive the item.
    MarkItem(int serial, const Mark& sceneMark, const QImage& picture, HiddenPixels hiddenPixels);

    int type() const override { return Type; }
    // The mark's serial in the document; none (0) for a mark being drawn.
    int serial() const { return m_serial; }

    Mark sceneMark() const;
    // Shows `mark`, in picture pixels, where it says: a drag's offset goes.
    void setSceneMark(const Mark& mark);
    // Whether it shows `mark` where it says, undragged.
    bool shows(const Mark& mark) const { return pos().isNull() && m_mark == mark; }

    // Which handle lies under `scenePoint` when selected, given how many
    // picture pixels a screen pixel is.
    std::optional<int> handleAt(QPointF scenePoint, double pixelsPerScreenPixel) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    int m_serial;
    Mark m_mark;  // item coordinates
    const QImage& m_picture;
    HiddenPixels m_hiddenPixels;
};

}  // namespace pixvane
