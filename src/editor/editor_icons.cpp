/*
 * Builds the editor's icons by painting vector shapes on a 16-unit grid instead of loading image
 * files. drawnIcon runs a drawing callback twice, onto transparent 16 and 32 pixel pixmaps scaled
 * so the same coordinates fill both. It tags each pixmap with its device pixel ratio and adds both
 * to one QIcon. editorToolIcon picks a glyph per tool with a shared dark pen, and colourSwatchIcon
 * draws a framed square of one colour.
 */
#include "editor/editor_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace pixvane {

namespace {

// Draws on a 16 x 16 grid, at 16 pixels and at 32 (for scale 2), so that
// lines fall on whole pixels at both sizes.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        {
            // The painter lives in its own block so painting ends before the pixmap is tagged and
            // copied into the icon.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            // The factor is 1 for the small pixmap and 2 for the large one, so a grid point such
            // as (8, 8) lands on pixel (16, 16) at 32 pixels.
            painter.scale(size / 16.0, size / 16.0);
            draw(painter);
        }
        // A ratio of 2 makes the 32-pixel pixmap count as 16 logical pixels, the same size as the
        // small one, so the icon has one size at two sharpnesses.
        pixmap.setDevicePixelRatio(size / 16.0);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Round caps and joins soften line ends at these small sizes; callers widen the pen for lines that
// must stand out.
QPen ink(double width = 1.5) {
    return QPen(QColor(40, 40, 40), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

const QColor kAccent(220, 40, 40);

}  // namespace

QIcon editorToolIcon(EditorTool tool) {
    // The pen and brush set here are defaults that each case may override; the tool is captured by
    // value because the callback runs once per size.
    return drawnIcon([tool](QPainter& p) {
        p.setPen(ink());
        p.setBrush(Qt::NoBrush);
        switch (tool) {
            case EditorTool::Select: {
                QPainterPath arrow;
                arrow.moveTo(3, 2);
                arrow.lineTo(3, 13);
                arrow.lineTo(6, 10);
                arrow.lineTo(8.5, 14.5);
                arrow.lineTo(10.5, 13.5);
                arrow.lineTo(8, 9);
                arrow.lineTo(12, 9);
                arrow.closeSubpath();
                p.setBrush(Qt::white);
                p.drawPath(arrow);
                break;
            }
            case EditorTool::Arrow:
                p.setPen(ink(2));
                p.drawLine(QPointF(3, 13), QPointF(12, 4));
                p.setBrush(QColor(40, 40, 40));
                // A filled triangle at the upper end of the shaft serves as the head.
                p.drawPolygon(QPolygonF({QPointF(13.5, 2.5), QPointF(8, 4), QPointF(12, 8)}));
                break;
            case EditorTool::Line:
                p.setPen(ink(2));
                p.drawLine(QPointF(3, 13), QPointF(13, 3));
                break;
            case EditorTool::Rectangle:
                p.drawRect(QRectF(2.5, 3.5, 11, 9));
                break;
            case EditorTool::Ellipse:
                p.drawEllipse(QRectF(2.5, 3.5, 11, 9));
                break;
            case EditorTool::Pen: {
                QPainterPath stroke;
                stroke.moveTo(2, 12);
                stroke.cubicTo(5, 4, 8, 15, 14, 4);
                p.setPen(ink(1.8));
                p.drawPath(stroke);
                break;
            }
            case EditorTool::Highlighter:
                // Flat caps end the yellow band squarely at x 2 and 14, unlike the round ink pen.
                p.setPen(QPen(QColor(255, 210, 0), 5, Qt::SolidLine, Qt::FlatCap));
                p.drawLine(QPointF(2, 11), QPointF(14, 11));
                p.setPen(ink(1.2));
                p.drawLine(QPointF(2, 5), QPointF(14, 5));
                break;
            case EditorTool::Text: {
                QFont font;
                font.setPixelSize(14);
                font.setBold(true);
                p.setFont(font);
                p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
                break;
            }
            case EditorTool::Number: {
                // No pen, so the disc has no outline; the pen turns white later only for the
                // digit.
                p.setPen(Qt::NoPen);
                p.setBrush(kAccent);
                p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
                QFont font;
                font.setPixelSize(10);
                font.setBold(true);
                p.setFont(font);
                p.setPen(Qt::white);
                p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("1"));
                break;
            }
            case EditorTool::Pixelate:
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < 3; ++x) {
                        // (x + y) % 3 gives 0, 1 or 2, so shades are 60, 110 or 160: cell (0,0) is
                        // 60, (1,0) is 110, (1,1) is 160.
                        const int shade = 60 + 50 * ((x + y) % 3);
                        // Three 4-unit cells per row span the grid from 2 to 14.
                        p.fillRect(QRectF(2 + x * 4, 2 + y * 4, 4, 4), QColor(shade, shade, shade));
                    }
                }
                break;
            case EditorTool::SolidBox:
                p.setBrush(QColor(40, 40, 40));
                p.drawRect(QRectF(2.5, 4.5, 11, 7));
                break;
            case EditorTool::Blur: {
                // Alpha falls from 220 at the centre to 0 at radius 6.5, which gives the soft
                // edge.
                QRadialGradient glow(QPointF(8, 8), 6.5);
                glow.setColorAt(0, QColor(40, 40, 40, 220));
                glow.setColorAt(1, QColor(40, 40, 40, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(glow);
                p.drawEllipse(QRectF(1, 1, 14, 14));
                break;
            }
            case EditorTool::Crop:
                p.setPen(ink(1.8));
                p.drawPolyline(QPolygonF({QPointF(4, 1), QPointF(4, 12), QPointF(15, 12)}));
                p.drawPolyline(QPolygonF({QPointF(1, 4), QPointF(12, 4), QPointF(12, 15)}));
                break;
        }
    });
}

QIcon colourSwatchIcon(const QColor& colour) {
    return drawnIcon([colour](QPainter& p) {
        // Without antialiasing the square's edges stay crisp, and a width-0 pen stays one device
        // pixel wide at both sizes.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(90, 90, 90), 0));
        p.setBrush(colour);
        p.drawRect(QRectF(2, 2, 12, 12));
    });
}

}  // namespace pixvane
