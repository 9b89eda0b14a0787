#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

namespace pixvane {

// The kinds of mark a picture can carry. Coordinates are in picture pixels.
enum class MarkKind {
    Rectangle,
    Ellipse,
    Line,
    Arrow,
    Pen,
    Highlighter,
    Text,
    Number,
    Pixelate,
    SolidBox,
    Blur,
};

// What sits behind a text so that it reads on any picture.
enum class TextBackdrop { None, Outline, Box };

// One mark, as a small record: what the editor's items show and what its
// history keeps, never pixels.
struct Mark {
    MarkKind kind = MarkKind::Rectangle;
    // A rectangle, ellipse or hidden area (Pixelate, SolidBox, Blur): its
    // box, normalised. A number: the circle's square. A text: its top-left
    // corner is where the text starts (the size follows from the text).
    QRectF box;
    // A line or arrow: from p1 to p2 (the arrow's head at p2).
    QLineF line;
    // A pen or highlighter stroke, in the order drawn.
    std::vector<QPointF> points;
    QColor colour = Qt::red;
    double width = 3;  // outline or stroke width, in picture pixels
    bool filled = false;
    // A text: its lines, font (empty: the application's) and size in
    // picture pixels.
    QString text;
    QString fontFamily;
    double fontSize = 24;
    TextBackdrop backdrop = TextBackdrop::Outline;
    // A numbered marker's number (the editor renumbers them).
    int number = 1;

    bool operator==(const Mark& other) const = default;
};

// The most characters a text mark holds. At the default size (24 pixels)
// 10,000 characters already cover a 3840 x 2160 picture; a longer text
// cannot be read on a picture, only slow the editor down.
inline constexpr int kLongestText = 10000;

// How many characters `text` has, as kLongestText counts them: a character
// outside the Basic Multilingual Plane (most emoji) counts once.
int textLength(const QString& text);

// True for the kinds that hide what lies under them.
bool hidesPicture(MarkKind kind);

// White or black, whichever stands out against `colour`: a text's outline
// or box, a number's digits.
QColor contrastingColour(const QColor& colour);

// The rectangle a mark occupies, as the editor's selection handles frame it
// (a text's measured box, a stroke's extent, a line's two ends). A text's
// frame follows from its top-left, text, font and backdrop, never from its
// box's size. Texts and numbers need a QGuiApplication for their fonts, here
// and wherever they are measured or drawn.
QRectF markFrame(const Mark& mark);

// The rectangle of picture pixels a mark can change: outside it, the
// flattened picture equals the picture.
QRect markBounds(const Mark& mark);

// The font a text mark is drawn in, at its size in picture pixels.
QFont textFont(const Mark& mark);

// Where a caret stands before `mark.text[position]` (a position between
// 0 and the text's size): a rectangle of no width, one line high, in
// picture pixels, measured as the text is drawn.
QRectF textCaret(const Mark& mark, qsizetype position);

// The position in `mark.text` nearest `point` (picture pixels): the line
// under it, the gap between characters nearest it on that line.
qsizetype textPositionAt(const Mark& mark, QPointF point);

// A line's or arrow's two ends (from its box's corners when it has no
// line).
QLineF markLine(const Mark& mark);

// `mark` moved by `offset`.
Mark movedMark(const Mark& mark, QPointF offset);

// `mark` stretched so that its frame becomes `frame` (normalised): every
// point keeps its place relative to the frame (where the old frame is flat,
// as under a level line, offsets are kept); a text's size follows the
// frame's height, at its top-left; a number stays round, the largest square
// at the frame's top-left. Widths of lines and strokes stay.
Mark resizedMark(const Mark& mark, const QRectF& frame);

// Paints one mark with `painter` set up in picture pixels, exactly as
// flattenMarks draws it when it is the only hiding mark. A hiding kind takes
// its pixels from `picture` (the capture, never the marks under it). The
// painter may be on any device and carry any transform (a view's scale);
// the mark is clipped to its markBounds.
void paintMark(QPainter& painter, const Mark& mark, const QImage& picture);

// What each hiding mark of `marks` (in drawing order) puts in place of its
// area (its markBounds within the picture), as Format_RGB32 images of that
// area's size; a null image for the other kinds and for an area outside the
// picture. Together they keep one promise: no pixel of the capture that a
// hiding mark covers reaches any other hiding mark. A mark takes its
// colours from the capture where no hiding mark covers it, and where one
// drawn before it does, from that mark's own pixels; what a mark drawn after
// it covers gives it nothing. A blur shows its own pixels softened (that is
// all it promises), never those another hiding mark covers. The marks of
// other kinds give nothing either: what is hidden shows no trace of them.
std::vector<QImage> hiddenAreas(const QImage& picture, const std::vector<Mark>& marks);

// `picture` (as Format_RGB32, its device pixel ratio kept) with `marks`
// drawn on it in order (the last on top), in picture pixels whatever the
// device pixel ratio: the hiding ones as hiddenAreas makes them, the others
// by paintMark. A mark before a hiding mark leaves no trace in its box, not
// even through the colours around it.
QImage flattenMarks(const QImage& picture, const std::vector<Mark>& marks);

}  // namespace pixvane
