/*
 * Draws the processor's pictures at run time with QPainter on transparent pixmaps, so no image
 * files are needed. toolPicture paints one 16 x 15 toolbar picture for each ProcessorIcon, and
 * arrowIcon paints the 32 x 32 arrows for each ArrowIcon. Both start from canvas and share
 * arrowHead and turnArrow, which draw with whatever pen and brush the caller has set, so each case
 * sets those first.
 */
#include "processor/windows/processor_artwork.h"

#include <QBrush>
#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace pixvane {

namespace {

// The outline colour of most toolbar pictures; kBlue is the fill and stroke colour shared by both
// sizes.
const QColor kInk(40, 48, 64);
const QColor kBlue(52, 101, 164);

// An arrow head at `tip` pointing along (dx, dy).
void arrowHead(QPainter& p, QPointF tip, QPointF direction, double size) {
    // `direction` is taken as a unit vector; `back` is `size` behind the tip. For tip (15, 5),
    // direction (1, 0) and size 4.5, back is (10.5, 5).
    const QPointF back = tip - direction * size;
    // The perpendicular of `direction`, scaled by 0.6, so the base is 1.2 × size wide. In the
    // example the side is (0, 2.7), which gives corners (10.5, 7.7) and (10.5, 2.3).
    const QPointF side(-direction.y() * size * 0.6, direction.x() * size * 0.6);
    p.drawPolygon(QPolygonF({tip, back + side, back - side}));
}

// Three quarters of a circle from six o'clock, clockwise (ending at three
// o'clock) or counter-clockwise (ending at nine), with a head pointing down.
void turnArrow(QPainter& p, const QRectF& box, bool clockwise, double head) {
    QPainterPath arc;
    // Qt's angles run counter-clockwise from three o'clock.
    arc.arcMoveTo(box, 270);
    arc.arcTo(box, 270, clockwise ? -270 : 270);
    // The brush is removed for the arc, since filling the open path would fill the area it bounds.
    // It is then restored, so the head is filled with the caller's colour.
    const QBrush brush = p.brush();
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    p.setBrush(brush);
    // The tip sits 0.8 × head below the arc's end and the base lies `head` behind it, so the base
    // is 0.2 × head above the end and overlaps the stroke, leaving no gap.
    arrowHead(p, arc.currentPosition() + QPointF(0, head * 0.8), QPointF(0, 1), head);
}

QPixmap canvas(QSize size) {
    QPixmap pixmap(size);
    // A new QPixmap's pixels are undefined; transparent fill leaves only the drawn shapes visible.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap toolPicture(ProcessorIcon which) {
    QPixmap pixmap = canvas(QSize(16, 15));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1.2));
    switch (which) {
        case ProcessorIcon::Open:
            p.setBrush(QColor(240, 200, 90));
            p.drawPolygon(QPolygonF({{1, 3}, {6, 3}, {7.5, 5}, {14, 5}, {14, 13}, {1, 13}}));
            break;
        case ProcessorIcon::SaveAs:
            p.setBrush(kBlue);
            p.drawRect(QRectF(1.5, 1.5, 12, 12));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4, 1.5, 7, 4.5));
            p.drawRect(QRectF(3.5, 8.5, 8, 5));
            break;
        case ProcessorIcon::Undo:
        case ProcessorIcon::Redo: {
            // Undo and Redo are mirror images about x = 8: each pair of x values sums to 16 (13/3,
            // 14/2, 9/7, 4/12), and the head is at 1 or 15.
            const bool undo = which == ProcessorIcon::Undo;
            QPainterPath path;
            path.moveTo(undo ? 13 : 3, 12);
            path.cubicTo(undo ? 14 : 2, 6, undo ? 9 : 7, 4, undo ? 4 : 12, 5);
            p.setPen(QPen(kBlue, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            // With no pen the head is a solid triangle, without an outline thickening it.
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            arrowHead(p, QPointF(undo ? 1 : 15, 5), QPointF(undo ? -1 : 1, 0), 4.5);
            break;
        }
        case ProcessorIcon::Resize:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 5.5, 8, 8));
            p.setBrush(Qt::NoBrush);
            // The dashed outer rectangle is the new size around the small white picture.
            p.setPen(QPen(kBlue, 1.2, Qt::DashLine));
            p.drawRect(QRectF(1.5, 1.5, 13, 12));
            break;
        case ProcessorIcon::Rotate:
            p.setPen(QPen(kBlue, 1.6));
            p.setBrush(kBlue);
            turnArrow(p, QRectF(3, 2, 10, 10), true, 3);
            break;
        case ProcessorIcon::Flip:
            p.setPen(QPen(kInk, 1, Qt::DotLine));
            p.drawLine(QPointF(8, 0.5), QPointF(8, 14.5));
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            // Two triangles mirrored about the dotted line at x = 8 (6.5/9.5, 1/15).
            p.drawPolygon(QPolygonF({{6.5, 2}, {6.5, 13}, {1, 13}}));
            p.setBrush(QColor(150, 180, 220));
            p.drawPolygon(QPolygonF({{9.5, 2}, {9.5, 13}, {15, 13}}));
            break;
        case ProcessorIcon::Negative:
            p.setBrush(Qt::black);
            p.drawRect(QRectF(1.5, 1.5, 6.5, 12));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(8, 1.5, 6.5, 12));
            break;
        case ProcessorIcon::Saturation: {
            // Centred at (8, 7.5), the middle of the 16 x 15 canvas.
            QConicalGradient wheel(8, 7.5, 0);
            wheel.setColorAt(0, Qt::red);
            wheel.setColorAt(1.0 / 3, Qt::blue);
            wheel.setColorAt(2.0 / 3, Qt::green);
            wheel.setColorAt(1, Qt::red);
            p.setBrush(wheel);
            p.drawEllipse(QRectF(1.5, 1, 13, 13));
            break;
        }
        case ProcessorIcon::Brightness:
            p.setPen(QPen(QColor(230, 160, 0), 1.4));
            for (int i = 0; i < 8; ++i) {
                // save/restore keeps each ray's translate and rotate from adding up. Rays run from
                // radius 5 to 7 in 45° steps.
                p.save();
                p.translate(8, 7.5);
                p.rotate(45.0 * i);
                p.drawLine(QPointF(0, 5), QPointF(0, 7));
                p.restore();
            }
            p.setBrush(QColor(255, 210, 40));
            // A disc of radius 3.5 around (8, 7.5), inside the rays' inner radius 5.
            p.drawEllipse(QRectF(4.5, 4, 7, 7));
            break;
        case ProcessorIcon::Contrast:
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(1.5, 1, 13, 13));
            p.setBrush(kInk);
            // drawPie counts in sixteenths of a degree: it starts at twelve o'clock and sweeps
            // 180° counter-clockwise, so the left half turns dark.
            p.drawPie(QRectF(1.5, 1, 13, 13), 90 * 16, 180 * 16);
            break;
        case ProcessorIcon::Exit:
            p.setBrush(QColor(180, 120, 70));
            p.drawRect(QRectF(2.5, 1.5, 7, 12));
            p.setPen(QPen(QColor(200, 40, 40), 1.6));
            p.drawLine(QPointF(8, 7.5), QPointF(14.5, 7.5));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 40, 40));
            // The tip at 15.5 with size 3.5 puts the base at 12, over the line's end at 14.5.
            arrowHead(p, QPointF(15.5, 7.5), QPointF(1, 0), 3.5);
            break;
    }
    return pixmap;
}

}  // namespace

QIcon processorIcon(ProcessorIcon which) { return QIcon(toolPicture(which)); }

QIcon arrowIcon(ArrowIcon which) {
    // One pen and brush serve all four arrows.
    QPixmap pixmap = canvas(QSize(32, 32));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlue, 2.5));
    p.setBrush(kBlue);
    switch (which) {
        case ArrowIcon::FlipHorizontal:
            p.drawLine(QPointF(7, 16), QPointF(25, 16));
            // The heads' bases at x = 9 and 23 cover the line's ends at 7 and 25.
            arrowHead(p, QPointF(3, 16), QPointF(-1, 0), 6);
            arrowHead(p, QPointF(29, 16), QPointF(1, 0), 6);
            break;
        case ArrowIcon::FlipVertical:
            p.drawLine(QPointF(16, 7), QPointF(16, 25));
            arrowHead(p, QPointF(16, 3), QPointF(0, -1), 6);
            arrowHead(p, QPointF(16, 29), QPointF(0, 1), 6);
            break;
        case ArrowIcon::CounterClockwise:
            // A 20 x 20 box centred on (16, 15); counter-clockwise, the arc ends at nine o'clock.
            turnArrow(p, QRectF(6, 5, 20, 20), false, 6);
            break;
        case ArrowIcon::Clockwise:
            turnArrow(p, QRectF(6, 5, 20, 20), true, 6);
            break;
    }
    return QIcon(pixmap);
}

}  // namespace pixvane
