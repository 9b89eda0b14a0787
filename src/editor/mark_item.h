#pragma once

#include "editor/core/marks.h"

#include <QGraphicsItem>

#include <optional>
#include <vector>

namespace pixvane {

// One mark in the editor's scene. The record is kept in the item's own
// coordinates and the item's position says where it is, so that the scene
// can move selected marks the way Qt moves items; `sceneMark` is the record
// in picture pixels. A selected mark shows handles: the two ends of a line
// or arrow, otherwise the corners and sides of its frame.
class MarkItem : public QGraphicsItem {
  public:
    enum { Type = UserType + 1 };

    // `picture` is the scene's capture; it must outlive the item. A hiding
    // mark's pixels come from the scene (AnnotationScene::hiddenPixelsOf),
    // which works them out for all hiding marks together.
    MarkItem(const Mark& sceneMark, const QImage& picture, int serial);

    int type() const override { return Type; }
    // The order the marks were made in: numbered markers count by it.
    int serial() const { return m_serial; }

    Mark sceneMark() const;
    // Replaces the record, in picture pixels; the position stays.
    void setSceneMark(const Mark& mark);

    // Which handle (an index into handlePoints) lies under `scenePoint`,
    // given how many picture pixels a screen pixel is.
    std::optional<int> handleAt(QPointF scenePoint, double pixelsPerScreenPixel) const;
    std::vector<QPointF> handlePoints() const;  // in picture pixels
    // The record with handle `handle` dragged to `scenePoint`.
    Mark withHandleAt(const Mark& before, int handle, QPointF scenePoint) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    Mark m_mark;  // item coordinates
    const QImage& m_picture;
    int m_serial;
};

}  // namespace pixvane
