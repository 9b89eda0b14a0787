#include "editor/core/marks.h"

#include "editor/core/redaction.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace pixvane {

namespace {

// The arrow's head: a triangle at p2, long and wide in proportion to the
// line's width so that it reads at any width.
QPolygonF arrowHead(const QLineF& line, double width) {
    const double length = std::max(10.0, width * 4);
    const double spread = std::max(5.0, width * 2);
    const QLineF back(line.p2(), line.p1());
    const double angle = std::atan2(back.dy(), back.dx());
    const QPointF base = line.p2() + QPointF(std::cos(angle), std::sin(angle)) * length;
    const QPointF side(-std::sin(angle) * spread, std::cos(angle) * spread);
    return QPolygonF({line.p2(), base + side, base - side});
}

QLineF lineOf(const Mark& mark) {
    return mark.line.isNull() ? QLineF(mark.box.topLeft(), mark.box.bottomRight()) : mark.line;
}

void drawShape(QPainter& painter, const Mark& mark) {
    QPen pen(mark.colour, mark.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(mark.filled ? QBrush(mark.colour) : QBrush(Qt::NoBrush));
    switch (mark.kind) {
        case MarkKind::Rectangle:
            painter.drawRect(mark.box.normalized());
            break;
        case MarkKind::Ellipse:
            painter.drawEllipse(mark.box.normalized());
            break;
        case MarkKind::Line:
            painter.drawLine(lineOf(mark));
            break;
        case MarkKind::Arrow: {
            const QLineF line = lineOf(mark);
            painter.drawLine(line);
            painter.setBrush(mark.colour);
            painter.drawPolygon(arrowHead(line, mark.width));
            break;
        }
        case MarkKind::Pixelate:
        case MarkKind::SolidBox:
            break;
    }
}

}  // namespace

QRect markBounds(const Mark& mark) {
    QRectF area;
    switch (mark.kind) {
        case MarkKind::Pixelate:
        case MarkKind::SolidBox:
            return mark.box.normalized().toAlignedRect();
        case MarkKind::Rectangle:
        case MarkKind::Ellipse:
            area = mark.box.normalized();
            break;
        case MarkKind::Line:
            area = QRectF(lineOf(mark).p1(), lineOf(mark).p2()).normalized();
            break;
        case MarkKind::Arrow:
            area = QRectF(lineOf(mark).p1(), lineOf(mark).p2())
                       .normalized()
                       .united(arrowHead(lineOf(mark), mark.width).boundingRect());
            break;
    }
    // Half the pen on every side, and a pixel for the antialiasing.
    const double margin = mark.width / 2 + 1;
    return area.adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

QImage flattenMarks(const QImage& picture, const std::vector<Mark>& marks) {
    QImage result = picture.convertToFormat(QImage::Format_RGB32);
    // Drawn in picture pixels whatever the screen's scale.
    result.setDevicePixelRatio(1.0);
    for (const Mark& mark : marks) {
        if (mark.kind == MarkKind::Pixelate) {
            pixelateFromSurroundings(result, mark.box.normalized().toAlignedRect(), kSmallestPixelBlock);
            continue;
        }
        if (mark.kind == MarkKind::SolidBox) {
            fillSolidBox(result, mark.box.normalized().toAlignedRect(), mark.colour);
            continue;
        }
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(markBounds(mark));
        drawShape(painter, mark);
    }
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

}  // namespace pixvane
