#include "editor/core/marks.h"

#include "editor/core/blur.h"
#include "editor/core/redaction.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHashFunctions>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace pixvane {

namespace {

// How much of a highlighter's colour covers the picture.
constexpr double kHighlighterOpacity = 0.4;
// A numbered marker's digits, as a share of the circle's diameter: their
// height, and the widest a long number may grow before it is made smaller.
constexpr double kNumberHeight = 0.6;
constexpr double kNumberWidest = 0.8;
// The smallest text a resize leaves, in picture pixels.
constexpr double kSmallestFontSize = 4;
// A pixel around every drawn edge for the antialiasing.
constexpr double kSmoothing = 1;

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

// The area a pen or highlighter stroke covers, as one path: filled once, a
// translucent stroke is equally light where it crosses itself.
QPainterPath strokeArea(const Mark& mark) {
    QPainterPath area;
    if (mark.points.empty()) {
        return area;
    }
    const QPointF first = mark.points.front();
    const bool dot = std::all_of(mark.points.begin(), mark.points.end(),
                                 [&](const QPointF& point) { return point == first; });
    if (dot) {
        area.addEllipse(first, mark.width / 2, mark.width / 2);
        return area;
    }
    QPainterPath centre(first);
    for (auto point = mark.points.begin() + 1; point != mark.points.end(); ++point) {
        centre.lineTo(*point);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(mark.width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    area = stroker.createStroke(centre);
    area.setFillRule(Qt::WindingFill);
    return area;
}

QRectF pointsExtent(const std::vector<QPointF>& points) {
    if (points.empty()) {
        return {};
    }
    QRectF extent(points.front(), QSizeF(0, 0));
    for (const QPointF& point : points) {
        extent.setLeft(std::min(extent.left(), point.x()));
        extent.setRight(std::max(extent.right(), point.x()));
        extent.setTop(std::min(extent.top(), point.y()));
        extent.setBottom(std::max(extent.bottom(), point.y()));
    }
    return extent;
}

int fontPixels(double size) { return std::max(1, static_cast<int>(std::lround(size))); }

// The space between a text's frame and its glyphs, for its backdrop.
double textPadding(TextBackdrop backdrop, int pixels) {
    switch (backdrop) {
        case TextBackdrop::None:
            break;
        case TextBackdrop::Outline:
            // Half of the outline lies outside the glyphs.
            return std::max(2.0, pixels / 6.0) / 2;
        case TextBackdrop::Box:
            return std::max(2.0, pixels / 5.0);
    }
    return 0;
}

// Keeps what took long to work out, by what it was worked out from (a key
// with a qHash), the one used last kept longest (a QCache): a few entries,
// and no more characters than a few of the longest texts hold (their glyphs
// take megabytes). Each entry counts its characters and an equal share of
// the entries allowed. Shared by the painting and measuring threads.
template <typename Key, typename Value>
class RecentlyMade {
  public:
    RecentlyMade(qsizetype entries, qsizetype characters)
        : m_entryCost(std::max<qsizetype>(1, characters / entries)) {
        m_kept.setMaxCost(characters + m_entryCost * entries);
    }

    template <typename Make>
    std::shared_ptr<const Value> get(const Key& key, qsizetype characters, Make make) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (const auto* kept = m_kept.object(key)) {
                return *kept;
            }
        }
        auto value = std::make_shared<const Value>(make());
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_kept.insert(key, new std::shared_ptr<const Value>(value), characters + m_entryCost);
        return value;
    }

  private:
    qsizetype m_entryCost;
    std::mutex m_mutex;
    QCache<Key, std::shared_ptr<const Value>> m_kept;
};

// One glyph of a line, from the line's baseline at its start: its shape,
// the outline around it (stroked once, here: stroking every glyph at every
// repaint took most of a long text's repaint), and the pixels they reach.
// A glyph at a time: one path of a thousand glyphs fills many times slower
// than a thousand paths of one, and glyphs outside the exposed area are
// passed over.
struct Glyph {
    QPainterPath shape;
    QPainterPath outline;
    QRectF reach;
};

// One line's glyphs, placed as the line's layout shapes them whole.
struct LineGlyphs {
    std::vector<Glyph> glyphs;
    double advance = 0;
    QRectF reach;  // all its glyphs'
};

struct LineKey {
    QString line;
    QString font;
    double outlineWidth;
    bool operator==(const LineKey& other) const = default;
    friend std::size_t qHash(const LineKey& key, std::size_t seed = 0) {
        return qHashMulti(seed, key.line, key.font, key.outlineWidth);
    }
};

LineGlyphs layOutLine(const QString& line, const QFont& font, double outlineWidth) {
    LineGlyphs result;
    result.advance = QFontMetricsF(font).horizontalAdvance(line);
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine shaped = layout.createLine();
    if (!shaped.isValid()) {
        layout.endLayout();
        return result;
    }
    shaped.setLineWidth(1e6);
    layout.endLayout();
    QPainterPathStroker stroker;
    stroker.setWidth(outlineWidth);
    stroker.setCapStyle(Qt::FlatCap);
    // Bevelled corners: round ones take the stroke nearly twice as long and
    // look the same at an outline's width.
    stroker.setJoinStyle(Qt::BevelJoin);
    const double reach = outlineWidth / 2 + kSmoothing;
    for (const QGlyphRun& run : shaped.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            Glyph glyph;
            glyph.shape = raw.pathForGlyph(indexes[i]);
            if (glyph.shape.isEmpty()) {
                continue;  // a space
            }
            glyph.shape.translate(positions[i] - QPointF(0, shaped.ascent()));
            glyph.shape.setFillRule(Qt::WindingFill);
            if (outlineWidth > 0) {
                glyph.outline = stroker.createStroke(glyph.shape);
                glyph.outline.setFillRule(Qt::WindingFill);
            }
            glyph.reach = glyph.shape.boundingRect().adjusted(-reach, -reach, reach, reach);
            result.reach = result.reach.united(glyph.reach);
            result.glyphs.push_back(std::move(glyph));
        }
    }
    return result;
}

std::shared_ptr<const LineGlyphs> lineGlyphs(const QString& line, const QFont& font, const QString& fontKey,
                                             double outlineWidth) {
    // A text being typed changes one line at a time: the others are found
    // here again.
    static RecentlyMade<LineKey, LineGlyphs> lines(4096, qsizetype{2} * kLongestText);
    return lines.get(LineKey{line, fontKey, outlineWidth}, line.size(),
                     [&] { return layOutLine(line, font, outlineWidth); });
}

// A text as drawn, measured from its top-left corner wherever the text
// stands: each line's glyphs from its baseline, the frame the editor
// shows and the pixels it may change.
struct TextLayout {
    struct Line {
        QPointF baseline;
        std::shared_ptr<const LineGlyphs> glyphs;
    };
    std::vector<Line> lines;
    QSizeF frame;
    // The frame, the glyphs' reach past it and the outline around them,
    // before they are rounded out to whole pixels where the text stands.
    QRectF reach;
    double outlineWidth = 0;  // the contrasting pen around the glyphs
};

TextLayout layOutText(const QString& text, const QFont& font, TextBackdrop backdrop) {
    const QFontMetricsF metrics(font);
    const QString fontKey = font.key();
    const int pixels = font.pixelSize();
    TextLayout layout;
    if (backdrop == TextBackdrop::Outline) {
        layout.outlineWidth = std::max(2.0, pixels / 6.0);
    }
    const double padding = textPadding(backdrop, pixels);
    const QStringList lines = text.split(QLatin1Char('\n'));
    double widest = 0;
    QRectF glyphsReach;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QPointF baseline(padding,
                               padding + metrics.ascent() + static_cast<double>(i) * metrics.lineSpacing());
        std::shared_ptr<const LineGlyphs> glyphs = lineGlyphs(lines[i], font, fontKey, layout.outlineWidth);
        widest = std::max(widest, glyphs->advance);
        if (!glyphs->reach.isNull()) {
            glyphsReach = glyphsReach.united(glyphs->reach.translated(baseline));
        }
        layout.lines.push_back({baseline, std::move(glyphs)});
    }
    const double height = metrics.height() + static_cast<double>(lines.size() - 1) * metrics.lineSpacing();
    layout.frame = QSizeF(widest + 2 * padding, height + 2 * padding);
    // Glyphs may reach past their advance (italics, accents); the outline
    // reaches half its width past the glyphs.
    layout.reach = QRectF(QPointF(0, 0), layout.frame)
                       .adjusted(-kSmoothing, -kSmoothing, kSmoothing, kSmoothing)
                       .united(glyphsReach);
    return layout;
}

struct TextKey {
    QString text;
    QString font;
    TextBackdrop backdrop;
    bool operator==(const TextKey& other) const = default;
    friend std::size_t qHash(const TextKey& key, std::size_t seed = 0) {
        return qHashMulti(seed, key.text, key.font, static_cast<int>(key.backdrop));
    }
};

// A text is measured for every hit test, handle and repaint; marks are
// records that change as a whole, so the same words in the same font and
// backdrop, moved or recoloured, are found here again.
std::shared_ptr<const TextLayout> textLayout(const Mark& mark) {
    static RecentlyMade<TextKey, TextLayout> layouts(32, qsizetype{4} * kLongestText);
    const QFont font = textFont(mark);
    return layouts.get(TextKey{mark.text, font.key(), mark.backdrop}, mark.text.size(),
                       [&] { return layOutText(mark.text, font, mark.backdrop); });
}

QRectF textFrame(const Mark& mark, const TextLayout& layout) { return {mark.box.topLeft(), layout.frame}; }

QRect textBounds(const Mark& mark, const TextLayout& layout) {
    return layout.reach.translated(mark.box.topLeft()).toAlignedRect();
}

// One line of a text laid out as its glyphs are, for the caret.
struct TextLine {
    qsizetype start = 0;  // where in the text it starts
    QString text;
    int index = 0;  // the how-manieth line
};

TextLine lineAt(const QString& text, qsizetype position) {
    TextLine line;
    line.start = position > 0 ? text.lastIndexOf(QLatin1Char('\n'), position - 1) + 1 : 0;
    qsizetype end = text.indexOf(QLatin1Char('\n'), line.start);
    if (end < 0) {
        end = text.size();
    }
    line.text = text.mid(line.start, end - line.start);
    line.index = static_cast<int>(QStringView(text).left(line.start).count(QLatin1Char('\n')));
    return line;
}

// `run`'s layout on one line, never wrapped.
class LineLayout {
  public:
    LineLayout(const QString& run, const QFont& font) : m_layout(run, font) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
        m_layout.beginLayout();
        m_line = m_layout.createLine();
        m_line.setLineWidth(1e6);
        m_layout.endLayout();
    }
    double xOf(qsizetype position) const { return m_line.cursorToX(static_cast<int>(position)); }
    qsizetype positionAt(double x) const { return m_line.xToCursor(x); }

  private:
    QTextLayout m_layout;
    QTextLine m_line;
};

// The largest circle centred in a number's box.
QRectF numberCircle(const Mark& mark) {
    const QRectF box = mark.box.normalized();
    const double diameter = std::min(box.width(), box.height());
    return {box.center() - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter)};
}

// The number's digits as a path centred in the circle.
QPainterPath numberDigits(const Mark& mark, const QRectF& circle) {
    QFont font;
    font.setBold(true);
    font.setPixelSize(fontPixels(circle.height() * kNumberHeight));
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath digits;
    digits.addText(QPointF(0, 0), font, QString::number(mark.number));
    digits.setFillRule(Qt::WindingFill);
    const QRectF extent = digits.boundingRect();
    if (extent.isEmpty()) {
        return digits;
    }
    const double scale = std::min(1.0, circle.width() * kNumberWidest / extent.width());
    QTransform place;
    place.translate(circle.center().x(), circle.center().y());
    place.scale(scale, scale);
    place.translate(-extent.center().x(), -extent.center().y());
    return place.map(digits);
}

// What a hiding kind puts in place of `area` of the picture, worked out
// from the picture alone.
QImage hiddenPixels(const QImage& picture, const Mark& mark, const QRect& area) {
    switch (mark.kind) {
        case MarkKind::Pixelate:
            return pixelatedBox(picture, area, kSmallestPixelBlock);
        case MarkKind::Blur:
            return blurredBox(picture, area, kBlurRadius);
        case MarkKind::SolidBox: {
            QImage solid(area.size(), QImage::Format_RGB32);
            fillSolidBox(solid, solid.rect(), mark.colour);
            return solid;
        }
        default:
            return {};
    }
}

void drawText(QPainter& painter, const Mark& mark, const TextLayout& layout) {
    if (mark.text.isEmpty()) {
        return;
    }
    // Laid out from the text's corner, wherever that stands; only what
    // reaches the area being painted is drawn (a long text is mostly
    // elsewhere).
    painter.save();
    painter.translate(mark.box.topLeft());
    const QTransform corner = painter.transform();
    const QRectF painted = painter.clipBoundingRect();
    const auto reaches = [&painted](const QRectF& reach) {
        return painted.isEmpty() || painted.intersects(reach);
    };
    const QColor contrast = contrastingColour(mark.colour);
    if (mark.backdrop == TextBackdrop::Box) {
        painter.fillRect(QRectF(QPointF(0, 0), layout.frame), contrast);
    }
    // Every outline under every glyph, as one stroke of the whole text was.
    for (const bool outlines : {true, false}) {
        if (outlines && mark.backdrop != TextBackdrop::Outline) {
            continue;
        }
        for (const TextLayout::Line& line : layout.lines) {
            if (!reaches(line.glyphs->reach.translated(line.baseline))) {
                continue;
            }
            painter.setTransform(corner);
            painter.translate(line.baseline);
            const QRectF onLine = painted.translated(-line.baseline);
            for (const Glyph& glyph : line.glyphs->glyphs) {
                if (painted.isEmpty() || onLine.intersects(glyph.reach)) {
                    painter.fillPath(outlines ? glyph.outline : glyph.shape,
                                     outlines ? contrast : mark.colour);
                }
            }
        }
    }
    painter.restore();
}

// `text`: a text's layout when the caller has it already.
void drawMark(QPainter& painter, const Mark& mark, const QImage& picture, const TextLayout* text) {
    const QPen outline(mark.colour, mark.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (mark.kind) {
        case MarkKind::Rectangle:
        case MarkKind::Ellipse:
            painter.setPen(outline);
            painter.setBrush(mark.filled ? QBrush(mark.colour) : QBrush(Qt::NoBrush));
            if (mark.kind == MarkKind::Rectangle) {
                painter.drawRect(mark.box.normalized());
            } else {
                painter.drawEllipse(mark.box.normalized());
            }
            break;
        case MarkKind::Line:
            painter.setPen(outline);
            painter.drawLine(markLine(mark));
            break;
        case MarkKind::Arrow: {
            const QLineF line = markLine(mark);
            painter.setPen(outline);
            painter.drawLine(line);
            painter.setBrush(mark.colour);
            painter.drawPolygon(arrowHead(line, mark.width));
            break;
        }
        case MarkKind::Pen:
            painter.fillPath(strokeArea(mark), mark.colour);
            break;
        case MarkKind::Highlighter: {
            QColor colour = mark.colour;
            colour.setAlphaF(static_cast<float>(mark.colour.alphaF() * kHighlighterOpacity));
            painter.fillPath(strokeArea(mark), colour);
            break;
        }
        case MarkKind::Text:
            drawText(painter, mark, text != nullptr ? *text : *textLayout(mark));
            break;
        case MarkKind::Number: {
            const QRectF circle = numberCircle(mark);
            if (circle.isEmpty()) {
                break;
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark.colour);
            painter.drawEllipse(circle);
            painter.fillPath(numberDigits(mark, circle), contrastingColour(mark.colour));
            break;
        }
        case MarkKind::Pixelate:
        case MarkKind::SolidBox:
        case MarkKind::Blur: {
            const QRect area = markBounds(mark).intersected(picture.rect());
            if (area.isEmpty()) {
                break;
            }
            QImage replacement = hiddenPixels(picture, mark, area);
            replacement.setDevicePixelRatio(1.0);
            painter.drawImage(QRectF(area), replacement);
            break;
        }
    }
}

// Maps coordinates from one frame onto another. Along an axis where the old
// frame has no extent (a level line, an upright stroke) there is nothing to
// stretch: offsets from its edge are kept as they are.
class FrameMap {
  public:
    FrameMap(const QRectF& from, const QRectF& to)
        : from_(from),
          to_(to),
          scaleX_(from.width() > 0 ? to.width() / from.width() : 1.0),
          scaleY_(from.height() > 0 ? to.height() / from.height() : 1.0) {}

    QPointF operator()(QPointF point) const {
        return {to_.left() + (point.x() - from_.left()) * scaleX_,
                to_.top() + (point.y() - from_.top()) * scaleY_};
    }

  private:
    QRectF from_;
    QRectF to_;
    double scaleX_;
    double scaleY_;
};

}  // namespace

QLineF markLine(const Mark& mark) {
    return mark.line.isNull() ? QLineF(mark.box.topLeft(), mark.box.bottomRight()) : mark.line;
}

bool hidesPicture(MarkKind kind) {
    return kind == MarkKind::Pixelate || kind == MarkKind::SolidBox || kind == MarkKind::Blur;
}

QColor contrastingColour(const QColor& colour) {
    // The colour's lightness as the eye weighs the channels. The middle is
    // set a little high: white reads better than black on middling tones
    // such as a strong red or blue.
    const double lightness = 0.299 * colour.red() + 0.587 * colour.green() + 0.114 * colour.blue();
    return lightness < 140 ? QColor(Qt::white) : QColor(Qt::black);
}

int textLength(const QString& text) {
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isLowSurrogate(); }));
}

QFont textFont(const Mark& mark) {
    QFont font;  // the application's, unless the mark names a family
    if (!mark.fontFamily.isEmpty()) {
        font.setFamily(mark.fontFamily);
    }
    font.setPixelSize(fontPixels(mark.fontSize));
    // Hinting fits glyphs to one scale's pixel grid; the editor shows the
    // text at other scales than the saved picture has.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QRectF textCaret(const Mark& mark, qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, mark.text.size());
    const QFont font = textFont(mark);
    const QFontMetricsF metrics(font);
    const double padding = textPadding(mark.backdrop, font.pixelSize());
    const TextLine line = lineAt(mark.text, position);
    const double x = LineLayout(line.text, font).xOf(position - line.start);
    return {mark.box.left() + padding + x, mark.box.top() + padding + line.index * metrics.lineSpacing(), 0,
            metrics.height()};
}

qsizetype textPositionAt(const Mark& mark, QPointF point) {
    const QFont font = textFont(mark);
    const QFontMetricsF metrics(font);
    const double padding = textPadding(mark.backdrop, font.pixelSize());
    const QPointF inside = point - mark.box.topLeft() - QPointF(padding, padding);
    const qsizetype lines = mark.text.count(QLatin1Char('\n')) + 1;
    const auto wanted = std::clamp<qsizetype>(
        static_cast<qsizetype>(std::floor(inside.y() / metrics.lineSpacing())), 0, lines - 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < wanted; ++i) {
        start = mark.text.indexOf(QLatin1Char('\n'), start) + 1;
    }
    const TextLine line = lineAt(mark.text, start);
    return line.start + LineLayout(line.text, font).positionAt(inside.x());
}

QRectF markFrame(const Mark& mark) {
    switch (mark.kind) {
        case MarkKind::Line:
        case MarkKind::Arrow:
            return QRectF(markLine(mark).p1(), markLine(mark).p2()).normalized();
        case MarkKind::Pen:
        case MarkKind::Highlighter:
            return pointsExtent(mark.points);
        case MarkKind::Text:
            return textFrame(mark, *textLayout(mark));
        case MarkKind::Rectangle:
        case MarkKind::Ellipse:
        case MarkKind::Number:
        case MarkKind::Pixelate:
        case MarkKind::SolidBox:
        case MarkKind::Blur:
            break;
    }
    return mark.box.normalized();
}

QRect markBounds(const Mark& mark) {
    QRectF area;
    switch (mark.kind) {
        case MarkKind::Pixelate:
        case MarkKind::SolidBox:
        case MarkKind::Blur:
            return mark.box.normalized().toAlignedRect();
        case MarkKind::Rectangle:
        case MarkKind::Ellipse:
        case MarkKind::Line:
            area = markFrame(mark);
            break;
        case MarkKind::Arrow:
            area = markFrame(mark).united(arrowHead(markLine(mark), mark.width).boundingRect());
            break;
        case MarkKind::Pen:
        case MarkKind::Highlighter:
            if (mark.points.empty()) {
                return {};
            }
            area = markFrame(mark);
            break;
        case MarkKind::Text:
            return textBounds(mark, *textLayout(mark));
        case MarkKind::Number: {
            const QRectF circle = numberCircle(mark);
            if (circle.isEmpty()) {
                return {};
            }
            return circle.adjusted(-kSmoothing, -kSmoothing, kSmoothing, kSmoothing).toAlignedRect();
        }
    }
    // Half the pen on every side.
    const double margin = mark.width / 2 + kSmoothing;
    return area.adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

Mark movedMark(const Mark& mark, QPointF offset) {
    // Only what the kind draws from: an unused empty box or line stays
    // empty rather than turning into one at `offset`.
    Mark moved = mark;
    switch (mark.kind) {
        case MarkKind::Line:
        case MarkKind::Arrow:
            moved.line = markLine(mark).translated(offset);
            break;
        case MarkKind::Pen:
        case MarkKind::Highlighter:
            for (QPointF& point : moved.points) {
                point += offset;
            }
            break;
        case MarkKind::Rectangle:
        case MarkKind::Ellipse:
        case MarkKind::Text:
        case MarkKind::Number:
        case MarkKind::Pixelate:
        case MarkKind::SolidBox:
        case MarkKind::Blur:
            moved.box.translate(offset);
            break;
    }
    return moved;
}

Mark resizedMark(const Mark& mark, const QRectF& frame) {
    const QRectF target = frame.normalized();
    const QRectF old = markFrame(mark);
    const FrameMap map(old, target);
    Mark resized = mark;
    switch (mark.kind) {
        case MarkKind::Rectangle:
        case MarkKind::Ellipse:
        case MarkKind::Pixelate:
        case MarkKind::SolidBox:
        case MarkKind::Blur:
            resized.box = target;
            break;
        case MarkKind::Line:
        case MarkKind::Arrow: {
            const QLineF line = markLine(mark);
            // Which end is where stays: an arrow keeps pointing the same way.
            resized.line = QLineF(map(line.p1()), map(line.p2()));
            break;
        }
        case MarkKind::Pen:
        case MarkKind::Highlighter:
            for (QPointF& point : resized.points) {
                point = map(point);
            }
            break;
        case MarkKind::Text:
            if (old.height() > 0) {
                resized.fontSize =
                    std::max(kSmallestFontSize, mark.fontSize * target.height() / old.height());
            }
            resized.box.moveTopLeft(target.topLeft());
            break;
        case MarkKind::Number: {
            const double side = std::min(target.width(), target.height());
            resized.box = QRectF(target.topLeft(), QSizeF(side, side));
            break;
        }
    }
    return resized;
}

void paintMark(QPainter& painter, const Mark& mark, const QImage& picture) {
    // A text's layout is looked up once, for its bounds and its drawing.
    std::shared_ptr<const TextLayout> text;
    if (mark.kind == MarkKind::Text) {
        text = textLayout(mark);
    }
    const QRect bounds = text ? textBounds(mark, *text) : markBounds(mark);
    if (bounds.isEmpty()) {
        return;
    }
    painter.save();
    // Within whatever the caller clips to (a widget's exposed part).
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    drawMark(painter, mark, picture, text.get());
    painter.restore();
}

std::vector<QImage> hiddenAreas(const QImage& picture, const std::vector<Mark>& marks) {
    std::vector<QImage> result(marks.size());
    const QRect whole = picture.rect();
    std::vector<QRect> areas(marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (hidesPicture(marks[i].kind)) {
            areas[i] = markBounds(marks[i]).intersected(whole);
        }
    }
    // Each mark is worked out on a copy of its area and the ring of pixels
    // around it, never on the whole picture: dragging one box over a large
    // picture redoes every hiding mark at each step.
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const QRect& area = areas[i];
        if (area.isEmpty()) {
            continue;
        }
        if (marks[i].kind == MarkKind::SolidBox) {
            result[i] = QImage(area.size(), QImage::Format_RGB32);
            fillSolidBox(result[i], result[i].rect(), marks[i].colour);
            result[i].setDevicePixelRatio(1.0);
            continue;
        }
        // Where the picture ends, the ring does too: the box keeps its
        // edges there in the copy.
        const QRect ring = area.adjusted(-1, -1, 1, 1).intersected(whole);
        // What the mark sees: the capture, with the marks before it drawn
        // over it in their order.
        QImage source = picture.copy(ring).convertToFormat(QImage::Format_RGB32);
        source.setDevicePixelRatio(1.0);
        // Which of those pixels may give colours (255) or not (0): not where
        // a mark after it covers the capture, unless one before it covers
        // that too (its own pixels are there then, not the capture's). A
        // blur's own pixels are what it shows.
        QImage usable(ring.size(), QImage::Format_Grayscale8);
        usable.fill(255);
        const auto setUsable = [&](const QRect& covered, uchar value) {
            for (int y = covered.top(); y <= covered.bottom(); ++y) {
                uchar* row = usable.scanLine(y - ring.top());
                std::fill(row + (covered.left() - ring.left()), row + (covered.right() - ring.left() + 1),
                          value);
            }
        };
        for (std::size_t j = i + 1; j < marks.size(); ++j) {
            if (const QRect covered = areas[j].intersected(ring); !covered.isEmpty()) {
                setUsable(covered, 0);
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            const QRect covered = areas[j].intersected(ring);
            if (covered.isEmpty()) {
                continue;
            }
            for (int y = covered.top(); y <= covered.bottom(); ++y) {
                const auto* from = reinterpret_cast<const QRgb*>(result[j].constScanLine(y - areas[j].top()));
                auto* to = reinterpret_cast<QRgb*>(source.scanLine(y - ring.top()));
                std::copy(from + (covered.left() - areas[j].left()),
                          from + (covered.right() - areas[j].left() + 1),
                          to + (covered.left() - ring.left()));
            }
            setUsable(covered, 255);
        }
        const QRect inner = area.translated(-ring.topLeft());
        result[i] = marks[i].kind == MarkKind::Pixelate
                        ? pixelatedBox(source, inner, kSmallestPixelBlock, usable)
                        : blurredBox(source, inner, kBlurRadius, usable);
        result[i].setDevicePixelRatio(1.0);
    }
    return result;
}

QImage flattenMarks(const QImage& picture, const std::vector<Mark>& marks) {
    // The capture as it came, for the hiding kinds: shared with the result
    // until the first mark is painted, then kept apart from it.
    const QImage capture = picture.convertToFormat(QImage::Format_RGB32);
    QImage result = capture;
    // Drawn in picture pixels whatever the screen's scale.
    result.setDevicePixelRatio(1.0);
    if (!marks.empty()) {
        const std::vector<QImage> hidden = hiddenAreas(capture, marks);
        QPainter painter(&result);
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (!hidesPicture(marks[i].kind)) {
                paintMark(painter, marks[i], capture);
            } else if (!hidden[i].isNull()) {
                painter.drawImage(markBounds(marks[i]).intersected(capture.rect()).topLeft(), hidden[i]);
            }
        }
    }
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

}  // namespace pixvane
