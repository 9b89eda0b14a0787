#include "editor/mark_item.h"

#include "editor/core/mark_kinds.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace pixvane {

namespace {

// Handles are this many screen pixels across, whatever the zoom.
constexpr double kHandleScreenPixels = 8;
// Room around the frame for the handles, in picture pixels: enough at a
// screen scale of 2, where a screen pixel is two picture pixels.
constexpr double kHandleRoom = kHandleScreenPixels * 2;

}  // namespace

MarkItem::MarkItem(int serial, const Mark& sceneMark, const QImage& picture, HiddenPixels hiddenPixels)
    : m_serial(serial), m_mark(sceneMark), m_picture(picture), m_hiddenPixels(std::move(hiddenPixels)) {
    setFlags(ItemIsSelectable | ItemIsMovable);
}

Mark MarkItem::sceneMark() const { return movedMark(m_mark, pos()); }

void MarkItem::setSceneMark(const Mark& mark) {
    prepareGeometryChange();
    setPos(QPointF());
    m_mark = mark;
    update();
}

std::optional<int> MarkItem::handleAt(QPointF scenePoint, double pixelsPerScreenPixel) const {
    if (!isSelected()) {
        return std::nullopt;
    }
    return handleNear(sceneMark(), scenePoint,
                      kHandleScreenPixels * pixelsPerScreenPixel / 2 + pixelsPerScreenPixel);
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
    if (traitsOf(m_mark.kind).line) {
        QPainterPath line;
        line.moveTo(markLine(m_mark).p1());
        line.lineTo(markLine(m_mark).p2());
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
        const QImage& pixels = m_hiddenPixels(*this);
        if (!pixels.isNull()) {
            painter->drawImage(markBounds(mark).intersected(m_picture.rect()).topLeft(), pixels);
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
    if (!traitsOf(m_mark.kind).line) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(light);
        painter->drawRect(frame);
        painter->setPen(dark);
        painter->drawRect(frame);
    }
    const double half = kHandleScreenPixels * perScreenPixel / 2;
    painter->setPen(QPen(Qt::black, 0));
    painter->setBrush(Qt::white);
    for (const QPointF& point : markHandles(sceneMark())) {
        const QPointF local = point - pos();
        painter->drawRect(QRectF(local.x() - half, local.y() - half, half * 2, half * 2));
    }
    painter->restore();
}

}  // namespace pixvane
