#include "editor/mark_item.h"

#include "editor/annotation_scene.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace pixvane {

namespace {

// Handles are this many screen pixels across, whatever the zoom.
constexpr double kHandleScreenPixels = 8;
// Room around the frame for the handles, in picture pixels: enough at a
// screen scale of 2, where a screen pixel is two picture pixels.
constexpr double kHandleRoom = kHandleScreenPixels * 2;

bool isLineKind(MarkKind kind) { return kind == MarkKind::Line || kind == MarkKind::Arrow; }

QLineF lineOf(const Mark& mark) {
    return mark.line.isNull() ? QLineF(mark.box.topLeft(), mark.box.bottomRight()) : mark.line;
}

}  // namespace

MarkItem::MarkItem(const Mark& sceneMark, const QImage& picture, int serial)
    : m_mark(sceneMark), m_picture(picture), m_serial(serial) {
    setFlags(ItemIsSelectable | ItemIsMovable);
}

Mark MarkItem::sceneMark() const { return movedMark(m_mark, pos()); }

void MarkItem::setSceneMark(const Mark& mark) {
    prepareGeometryChange();
    m_mark = movedMark(mark, -pos());
    update();
}

std::vector<QPointF> MarkItem::handlePoints() const {
    const Mark mark = sceneMark();
    if (isLineKind(mark.kind)) {
        const QLineF line = lineOf(mark);
        return {line.p1(), line.p2()};
    }
    const QRectF f = markFrame(mark);
    return {f.topLeft(),     QPointF(f.center().x(), f.top()),
            f.topRight(),    QPointF(f.right(), f.center().y()),
            f.bottomRight(), QPointF(f.center().x(), f.bottom()),
            f.bottomLeft(),  QPointF(f.left(), f.center().y())};
}

std::optional<int> MarkItem::handleAt(QPointF scenePoint, double pixelsPerScreenPixel) const {
    if (!isSelected()) {
        return std::nullopt;
    }
    const double reach = kHandleScreenPixels * pixelsPerScreenPixel / 2 + pixelsPerScreenPixel;
    const std::vector<QPointF> points = handlePoints();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF d = points[i] - scenePoint;
        if (std::abs(d.x()) <= reach && std::abs(d.y()) <= reach) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

Mark MarkItem::withHandleAt(const Mark& before, int handle, QPointF scenePoint) const {
    if (isLineKind(before.kind)) {
        Mark after = before;
        QLineF line = lineOf(before);
        (handle == 0 ? line.setP1(scenePoint) : line.setP2(scenePoint));
        after.line = line;
        return after;
    }
    QRectF f = markFrame(before);
    // Corners move two edges, sides one: 0 top-left, then clockwise.
    const bool left = handle == 0 || handle == 6 || handle == 7;
    const bool right = handle == 2 || handle == 3 || handle == 4;
    const bool top = handle == 0 || handle == 1 || handle == 2;
    const bool bottom = handle == 4 || handle == 5 || handle == 6;
    if (left) {
        f.setLeft(scenePoint.x());
    }
    if (right) {
        f.setRight(scenePoint.x());
    }
    if (top) {
        f.setTop(scenePoint.y());
    }
    if (bottom) {
        f.setBottom(scenePoint.y());
    }
    f = f.normalized();
    // Never smaller than a pixel: a mark must stay something to grab.
    f.setWidth(std::max(f.width(), 1.0));
    f.setHeight(std::max(f.height(), 1.0));
    return resizedMark(before, f);
}

QRectF MarkItem::boundingRect() const {
    return QRectF(markBounds(m_mark))
        .united(markFrame(m_mark))
        .adjusted(-kHandleRoom, -kHandleRoom, kHandleRoom, kHandleRoom);
}

QPainterPath MarkItem::shape() const {
    // The whole frame takes clicks, a thin mark a few pixels around it too:
    // an outline is hard to hit exactly.
    QPainterPath path;
    const double grip = std::max(m_mark.width / 2, 4.0);
    if (isLineKind(m_mark.kind)) {
        QPainterPath line;
        line.moveTo(lineOf(m_mark).p1());
        line.lineTo(lineOf(m_mark).p2());
        QPainterPathStroker stroker;
        stroker.setWidth(grip * 2);
        return stroker.createStroke(line);
    }
    path.addRect(markFrame(m_mark).adjusted(-grip, -grip, grip, grip));
    return path;
}

void MarkItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* /*widget*/) {
    painter->save();
    painter->translate(-pos());
    const Mark mark = sceneMark();
    if (hidesPicture(mark.kind)) {
        // Worked out with every other hiding mark, as the saved picture is.
        if (auto* owner = qobject_cast<AnnotationScene*>(scene())) {
            const QImage& pixels = owner->hiddenPixelsOf(*this);
            if (!pixels.isNull()) {
                painter->drawImage(markBounds(mark).intersected(m_picture.rect()).topLeft(), pixels);
            }
        }
    } else {
        paintMark(*painter, mark, m_picture);
    }
    painter->restore();
    if (!isSelected()) {
        return;
    }
    // The selection, drawn in screen pixels so that it reads at any zoom and
    // on any picture: black and white dashes, white squares outlined black.
    const double perScreenPixel =
        1 / std::max(option->levelOfDetailFromTransform(painter->worldTransform()), 1e-6);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen dark(Qt::black, 0, Qt::DashLine);
    QPen light(Qt::white, 0, Qt::SolidLine);
    const QRectF frame = markFrame(m_mark);
    if (!isLineKind(m_mark.kind)) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(light);
        painter->drawRect(frame);
        painter->setPen(dark);
        painter->drawRect(frame);
    }
    const double half = kHandleScreenPixels * perScreenPixel / 2;
    painter->setPen(QPen(Qt::black, 0));
    painter->setBrush(Qt::white);
    for (const QPointF& point : handlePoints()) {
        const QPointF local = point - pos();
        painter->drawRect(QRectF(local.x() - half, local.y() - half, half * 2, half * 2));
    }
    painter->restore();
}

}  // namespace pixvane
