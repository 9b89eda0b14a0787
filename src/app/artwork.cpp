/*
 * Paints the program's built-in pictures with QPainter instead of loading image files: the viewer
 * banner, the about dialog's name strip and notes, the toolbar icons, the program icon and the
 * recording icon. The about pictures are drawn on canvases sized in interface pixels times the
 * screen scale, so their text stays sharp on scaled screens. Toolbar icons go through a lazy icon
 * engine that answers size questions from a fixed 16 by 15 size and paints only on first use,
 * keeping what it painted.
 */
#include "app/artwork.h"

#include <QFont>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <functional>

namespace pixvane {

namespace {

const QColor kNoteYellow(255, 255, 192);
const QColor kStripYellow(255, 255, 200);

// Every painted text asks for this family; where it is not installed Qt substitutes another, and
// the text metrics the layouts below depend on change with it.
QFont uiFont(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A canvas of `size` interface pixels at `scale` device pixels each; painting
// on it counts in interface pixels.
QImage scaledCanvas(QSize size, qreal scale) {
    // QSize times qreal rounds each side, so at scale 1.5 an 83 by 296 canvas becomes 125 by 444
    // device pixels.
    QImage image(size * scale, QImage::Format_RGB32);
    // With the ratio set, painter coordinates and the size a label shows are in interface pixels
    // again.
    image.setDevicePixelRatio(scale);
    return image;
}

}  // namespace

// A fixed 460 by 100 banner at one device pixel per pixel: a diagonal sky gradient, the
// three-blade mark centred at (50, 50), and the name with a line of the program's functions beside
// it.
QImage viewerDecoration() {
    QImage image(460, 100, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 460, 100);
    sky.setColorAt(0, QColor(34, 62, 110));
    sky.setColorAt(1, QColor(82, 140, 196));
    p.fillRect(image.rect(), sky);
    // A vane of three blades: the program's mark.
    p.translate(50, 50);
    // The same blade path is filled after each further 120-degree turn, so three passes go once
    // round.
    for (int i = 0; i < 3; ++i) {
        QPainterPath blade;
        blade.moveTo(0, 0);
        blade.cubicTo(10, -12, 30, -14, 38, -4);
        blade.cubicTo(24, -2, 12, 2, 0, 0);
        p.fillPath(blade, QColor(255, 255, 255, 210));
        p.rotate(120);
    }
    // Undoes the translation and the three rotations, so the text is placed in plain image
    // coordinates.
    p.resetTransform();
    p.setPen(Qt::white);
    p.setFont(uiFont(34, true));
    p.drawText(QRect(100, 12, 350, 46), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pixvane"));
    p.setFont(uiFont(14));
    p.drawText(QRect(102, 58, 350, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("屏幕截图 · 录象 · 图片处理"));
    return image;
}

QImage aboutNameStrip(qreal scale) {
    QImage image = scaledCanvas(QSize(83, 296), scale);
    image.fill(kStripYellow);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    p.setFont(uiFont(34, true));
    const QString name = QStringLiteral("Pixvane");
    // One cell per letter: 296 / 7 gives 42-pixel cells, so the seven letters use 294 of the 296
    // pixels.
    const int step = 296 / name.size();
    for (int i = 0; i < name.size(); ++i) {
        p.drawText(QRect(0, i * step, 83, step), Qt::AlignCenter, name.mid(i, 1));
    }
    return image;
}

// Lays the notes out from the top with a running y: a centred title, four wrapped paragraphs,
// three hotkey lines joined by dashes, and a credit at the bottom. keys is indexed 0 to 3.
QImage aboutNotes(const AboutKeys& keys, qreal scale) {
    QImage image = scaledCanvas(QSize(209, 277), scale);
    image.fill(kNoteYellow);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);

    int y = 4;
    auto paragraph = [&](const QString& text, const QFont& font, int flags) {
        p.setFont(font);
        // The box runs from the current y to the canvas bottom; text beyond it is clipped.
        const QRect box(6, y, 197, 277 - y);
        // Measuring with the same box and flags gives the wrapped height, and y moves down by that
        // height plus a 3-pixel gap.
        const QRect used = p.boundingRect(box, flags | Qt::TextWordWrap, text);
        p.drawText(box, flags | Qt::TextWordWrap, text);
        y += used.height() + 3;
    };
    const QFont body = uiFont(11);
    paragraph(QStringLiteral("使用说明"), uiFont(14, true), Qt::AlignHCenter | Qt::AlignTop);
    paragraph(
        QStringLiteral(
            "本程序生成的屏幕录象文件为可执行文件(*.exe) 截屏图片可保存为BMP JPEG PNG TIFF等10种图象格式。"),
        body, Qt::AlignLeft | Qt::AlignTop);
    paragraph(QStringLiteral("开始录象：点“开始录象”并在弹出的对话框中输入录象文件名即可开始屏幕录象。"),
              body, Qt::AlignLeft | Qt::AlignTop);
    // keys[3] is the key named in the stop-recording paragraph.
    paragraph(QStringLiteral("终止录象：在任务栏中激活本程序或按下快捷键“%1”即可终止屏幕录象。").arg(keys[3]),
              body, Qt::AlignLeft | Qt::AlignTop);
    paragraph(QStringLiteral("其他快捷键："), body, Qt::AlignLeft | Qt::AlignTop);
    // keys[0] to keys[2] go with the full-screen, current-window and free-region capture lines.
    const std::pair<QString, QString> lines[] = {
        {QStringLiteral("全屏截图"), keys[0]},
        {QStringLiteral("当前窗口截图"), keys[1]},
        {QStringLiteral("自由截图"), keys[2]},
    };
    p.setFont(body);
    // Each hotkey line is one font height tall, with 1 pixel between lines.
    const int lineHeight = p.fontMetrics().height();
    for (const auto& [operation, key] : lines) {
        const QRect line(12, y, 185, lineHeight);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, operation);
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, key);
        // The dashes fill the gap between name and key, 4 pixels clear of each; a 120-pixel gap
        // with 6-pixel dashes gives 20 dashes.
        const int dashFrom = 12 + p.fontMetrics().horizontalAdvance(operation) + 4;
        const int dashTo = 12 + 185 - p.fontMetrics().horizontalAdvance(key) - 4;
        // When name and key leave no room the width is zero or negative, and qMax makes the count
        // zero, so no dashes are drawn.
        p.drawText(QRect(dashFrom, y, dashTo - dashFrom, lineHeight), Qt::AlignCenter,
                   QString(qMax(0, (dashTo - dashFrom) / p.fontMetrics().horizontalAdvance(QLatin1Char('-'))),
                           QLatin1Char('-')));
        y += lineHeight + 1;
    }
    p.setFont(uiFont(10));
    // The credit's band is fixed 20 pixels above the bottom, whatever the running y has reached.
    p.drawText(QRect(6, 277 - 20, 197, 16), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Pixvane 开发组"));
    return image;
}

namespace {

// Draws its picture the first time a size of it is asked for. The toolbar's
// icons are then painted with the window's first frame, after it is on the
// screen, rather than before the program shows anything.
class DrawnIconEngine final : public QIconEngine {
  public:
    DrawnIconEngine(QSize size, std::function<QImage()> draw) : m_size(size), m_draw(std::move(draw)) {}

    // Both paint and pixmap go through icon(), so the picture is drawn on whichever of them is
    // asked first.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    // Layouts ask for sizes long before anything is painted: answered
    // without drawing, as a one-picture icon answers.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // A requested size at least as large as the icon's gets 16 by 15 unchanged; a smaller one
        // gets it scaled down with its aspect kept, so 8 by 8 gives 8 by 7.
        return m_size.width() <= size.width() && m_size.height() <= size.height()
                   ? m_size
                   : m_size.scaled(size, Qt::KeepAspectRatio);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {m_size}; }
    // The copy takes the cached icon too, so a clone of an engine that has drawn does not draw
    // again.
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

  private:
    const QIcon& icon() {
        // m_icon stays null until the first request, so the draw function runs once per engine.
        if (m_icon.isNull()) {
            m_icon = QIcon(QPixmap::fromImage(m_draw()));
        }
        return m_icon;
    }

    QSize m_size;
    std::function<QImage()> m_draw;
    QIcon m_icon;
};

// Each icon is painted on a transparent 16 by 15 canvas with a 1-pixel ink outline; half-pixel
// coordinates such as 1.5 put those lines on pixel centres so that antialiasing keeps them crisp.
// A value not listed in the switch gives a blank image.
QImage drawToolIcon(ToolIcon which) {
    QImage image(16, 15, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 90);
    p.setPen(QPen(ink, 1));
    switch (which) {
        case ToolIcon::Record:
            p.setBrush(QColor(210, 30, 30));
            p.drawEllipse(QRectF(2.5, 2, 11, 11));
            break;
        case ToolIcon::Play: {
            p.setBrush(QColor(30, 150, 60));
            const QPointF tri[] = {{4, 2}, {13, 7.5}, {4, 13}};
            p.drawPolygon(tri, 3);
            break;
        }
        case ToolIcon::FullScreen:
            p.setBrush(QColor(120, 170, 230));
            p.drawRect(QRectF(1.5, 1.5, 13, 10));
            p.drawLine(QPointF(5, 13.5), QPointF(11, 13.5));
            break;
        case ToolIcon::Window:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 2.5, 13, 10));
            p.fillRect(QRectF(2, 3, 12, 3), QColor(50, 90, 170));
            break;
        case ToolIcon::Region:
            // A dashed frame for the region, with a red plus inside it.
            p.setPen(QPen(ink, 1, Qt::DashLine));
            p.drawRect(QRectF(2.5, 2.5, 11, 10));
            p.setPen(QPen(QColor(210, 30, 30), 1.5));
            p.drawLine(QPointF(8, 5), QPointF(8, 10));
            p.drawLine(QPointF(5.5, 7.5), QPointF(10.5, 7.5));
            break;
        case ToolIcon::Save:
            p.setBrush(QColor(60, 90, 160));
            p.drawRect(QRectF(1.5, 1.5, 13, 12));
            p.fillRect(QRectF(4, 2, 8, 4), Qt::white);
            p.fillRect(QRectF(4, 9, 8, 4), QColor(200, 200, 200));
            break;
        case ToolIcon::Clear:
            p.setPen(QPen(QColor(200, 40, 40), 2.2));
            p.drawLine(QPointF(3, 3), QPointF(13, 12));
            p.drawLine(QPointF(13, 3), QPointF(3, 12));
            break;
        case ToolIcon::Processor:
            p.setBrush(QColor(240, 200, 120));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 12));
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::red);
            p.drawEllipse(QRectF(4, 4, 3, 3));
            p.setBrush(Qt::green);
            p.drawEllipse(QRectF(8.5, 3.5, 3, 3));
            p.setBrush(Qt::blue);
            p.drawEllipse(QRectF(9, 8, 3, 3));
            break;
        case ToolIcon::Options:
            p.setBrush(QColor(150, 150, 160));
            p.drawEllipse(QRectF(2.5, 2, 11, 11));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(6, 5.5, 4, 4));
            break;
        case ToolIcon::About:
            p.setBrush(QColor(60, 120, 200));
            p.drawEllipse(QRectF(1.5, 1, 13, 13));
            p.setPen(Qt::white);
            p.setFont(uiFont(11, true));
            p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, QStringLiteral("?"));
            break;
        case ToolIcon::Exit:
            p.setBrush(QColor(160, 110, 60));
            p.drawRect(QRectF(3.5, 1.5, 9, 12));
            p.setBrush(Qt::yellow);
            p.drawEllipse(QRectF(9.5, 7, 2, 2));
            break;
    }
    return image;
}

}  // namespace

QIcon toolIcon(ToolIcon which) {
    // QIcon takes ownership of the engine; the lambda holds the enum by value, so the engine and
    // its clones can draw whenever first asked.
    return QIcon(new DrawnIconEngine(QSize(16, 15), [which] { return drawToolIcon(which); }));
}

// Draws a 32 by 32 rounded square with a smaller vane mark; this drawn picture is used only when
// the icon theme has no icon of that name.
QIcon programIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(34, 62, 110));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.translate(16, 16);
    for (int i = 0; i < 3; ++i) {
        QPainterPath blade;
        blade.moveTo(0, 0);
        blade.cubicTo(4, -6, 12, -7, 14, -2);
        blade.cubicTo(9, -1, 4, 1, 0, 0);
        p.fillPath(blade, Qt::white);
        p.rotate(120);
    }
    // Installed, the launcher's icon is in the icon theme: the window then
    // shows the same one as the desktop's menu.
    return QIcon::fromTheme(QStringLiteral("io.github.pixvane.Pixvane"), QIcon(QPixmap::fromImage(image)));
}

QIcon recordingIcon() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(40, 40, 40));
    // Body and lens.
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(1, 5, 10, 7);
    p.setBrush(QColor(110, 110, 110));
    p.drawPolygon(QPolygon({QPoint(11, 7), QPoint(15, 5), QPoint(15, 12), QPoint(11, 10)}));
    // The reels on top.
    p.setBrush(QColor(170, 170, 170));
    p.drawEllipse(1, 1, 4, 4);
    p.drawEllipse(6, 1, 4, 4);
    // The red light.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 20, 20));
    p.drawEllipse(2, 7, 3, 3);
    // Painting is ended before QPixmap::fromImage reads the image; otherwise the painter would
    // still be active on it during the conversion.
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace pixvane
