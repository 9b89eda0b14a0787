#include "editor/text_typing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace pixvane {

namespace {

// Room around the text for the caret, drawn in screen pixels at any zoom.
constexpr double kCaretRoom = 4;

// What of `text` a text mark can hold: one kind of line break, a space for
// a tab (its glyphs have no tab stops), no other control characters.
QString typable(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.removeIf([](QChar c) { return c != QLatin1Char('\n') && c.category() == QChar::Other_Control; });
    return text;
}

// The gap before or after the character at `position`, a surrogate pair
// being one character.
qsizetype previousGap(const QString& text, qsizetype position) {
    if (position <= 0) {
        return 0;
    }
    const qsizetype gap = position - 1;
    return gap > 0 && text[gap].isLowSurrogate() && text[gap - 1].isHighSurrogate() ? gap - 1 : gap;
}

qsizetype nextGap(const QString& text, qsizetype position) {
    if (position >= text.size()) {
        return text.size();
    }
    const qsizetype gap = position + 1;
    return gap < text.size() && text[position].isHighSurrogate() && text[gap].isLowSurrogate() ? gap + 1
                                                                                               : gap;
}

}  // namespace

TextTyping::TextTyping(int serial, const Mark& mark, qsizetype cursor, Ended ended, TooLong tooLong)
    : m_serial(serial),
      m_mark(mark),
      m_cursor(std::clamp<qsizetype>(cursor, 0, mark.text.size())),
      m_ended(std::move(ended)),
      m_tooLong(std::move(tooLong)) {
    setFlags(ItemIsFocusable | ItemAcceptsInputMethod);
}

Mark TextTyping::shown() const {
    Mark mark = m_mark;
    mark.text.insert(m_cursor, m_composing);
    return mark;
}

void TextTyping::restyle(const MarkStyle& before, const MarkStyle& after) {
    prepareGeometryChange();
    m_mark = restyled(m_mark, before, after);
    changed();
}

void TextTyping::placeCaret(QPointF scenePoint) { moveCaret(textPositionAt(m_mark, scenePoint)); }

QRectF TextTyping::caretRect() const { return textCaret(shown(), m_cursor + m_composingCursor); }

bool TextTyping::onText(QPointF scenePoint) const {
    return markFrame(shown()).united(caretRect()).contains(scenePoint);
}

QRectF TextTyping::boundingRect() const {
    return QRectF(markBounds(shown()))
        .united(caretRect())
        .adjusted(-kCaretRoom, -kCaretRoom, kCaretRoom, kCaretRoom);
}

void TextTyping::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
    static const QImage noPicture;
    const Mark mark = shown();
    paintMark(*painter, mark, noPicture);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (!m_composing.isEmpty()) {
        // What the input method composes is not typed yet: underlined.
        const QRectF from = textCaret(mark, m_cursor);
        const QRectF to = textCaret(mark, m_cursor + m_composing.size());
        painter->setPen(QPen(mark.colour, 0, Qt::DashLine));
        painter->drawLine(QPointF(from.left(), from.bottom()), QPointF(to.left(), to.bottom()));
    }
    // Thin, in screen pixels, and seen on any picture: the text's colour
    // with its contrasting colour around it.
    const QRectF caret = caretRect();
    QPen around(contrastingColour(mark.colour), 3);
    around.setCosmetic(true);
    painter->setPen(around);
    painter->drawLine(caret.topLeft(), caret.bottomLeft());
    painter->setPen(QPen(mark.colour, 0));
    painter->drawLine(caret.topLeft(), caret.bottomLeft());
    painter->restore();
}

bool TextTyping::sceneEvent(QEvent* event) {
    // Every key is the text's while it is typed: none is an editor's
    // shortcut (a tool's letter, Delete, the arrows, Ctrl+Z).
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QGraphicsItem::sceneEvent(event);
}

void TextTyping::keyPressEvent(QKeyEvent* event) {
    // Taken whatever it is: a key the text has no use for does nothing,
    // rather than reaching the editor (Enter would press its "完成").
    event->accept();
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const QString& text = m_mark.text;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (control) {
                m_ended(Ending::Keep);
            } else {
                replace(m_cursor, 0, QStringLiteral("\n"));
            }
            return;
        case Qt::Key_Escape:
            m_ended(Ending::Cancel);
            return;
        case Qt::Key_Backspace: {
            const qsizetype from = previousGap(text, m_cursor);
            replace(from, m_cursor - from, QString());
            return;
        }
        case Qt::Key_Delete:
            replace(m_cursor, nextGap(text, m_cursor) - m_cursor, QString());
            return;
        case Qt::Key_Left:
            moveCaret(previousGap(text, m_cursor));
            return;
        case Qt::Key_Right:
            moveCaret(nextGap(text, m_cursor));
            return;
        case Qt::Key_Home:
            moveCaret(control ? 0 : text.lastIndexOf(QLatin1Char('\n'), m_cursor - 1) + 1);
            return;
        case Qt::Key_End: {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), m_cursor);
            moveCaret(control || end < 0 ? text.size() : end);
            return;
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // To the same place on the line above or below.
            const QRectF caret = textCaret(m_mark, m_cursor);
            const double step = event->key() == Qt::Key_Up ? -caret.height() : caret.height();
            moveCaret(textPositionAt(m_mark, QPointF(caret.left(), caret.center().y() + step)));
            return;
        }
        default:
            break;
    }
    if (event->matches(QKeySequence::Paste)) {
        replace(m_cursor, 0, typable(QGuiApplication::clipboard()->text()));
        return;
    }
    const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (held == Qt::NoModifier && !event->text().isEmpty()) {
        replace(m_cursor, 0, typable(event->text()));
    }
}

void TextTyping::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        const qsizetype from =
            std::clamp<qsizetype>(m_cursor + event->replacementStart(), 0, m_mark.text.size());
        const qsizetype length =
            std::clamp<qsizetype>(event->replacementLength(), 0, m_mark.text.size() - from);
        replace(from, length, typable(event->commitString()));
    }
    prepareGeometryChange();
    m_composing = typable(event->preeditString());
    m_composingCursor = m_composing.size();
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_composingCursor = std::clamp<qsizetype>(attribute.start, 0, m_composing.size());
        }
    }
    changed();
}

QVariant TextTyping::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return caretRect();
        case Qt::ImFont:
            return textFont(m_mark);
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImAbsolutePosition:
            return static_cast<int>(m_cursor);
        case Qt::ImSurroundingText:
            return m_mark.text;
        case Qt::ImCurrentSelection:
            return QString();
        case Qt::ImTextBeforeCursor:
            return m_mark.text.left(m_cursor);
        case Qt::ImTextAfterCursor:
            return m_mark.text.mid(m_cursor);
        case Qt::ImMaximumTextLength:
            return kLongestText;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine);
        default:
            return {};
    }
}

bool TextTyping::replace(qsizetype from, qsizetype length, const QString& text) {
    if (length == 0 && text.isEmpty()) {
        return true;
    }
    QString changedText = m_mark.text;
    changedText.replace(from, length, text);
    // Only what grows the text is refused: a text that is too long (made
    // elsewhere) still takes deletions.
    if (!text.isEmpty() && textLength(changedText) > kLongestText) {
        m_tooLong();
        return false;
    }
    prepareGeometryChange();
    m_mark.text = std::move(changedText);
    m_cursor = from + text.size();
    changed();
    return true;
}

void TextTyping::moveCaret(qsizetype to) {
    to = std::clamp<qsizetype>(to, 0, m_mark.text.size());
    if (to != m_cursor) {
        prepareGeometryChange();
        m_cursor = to;
        changed();
    }
}

void TextTyping::changed() {
    update();
    updateMicroFocus();
}

}  // namespace pixvane
