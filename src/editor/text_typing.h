#pragma once

#include "editor/core/mark_kinds.h"
#include "editor/core/marks.h"

#include <QGraphicsItem>
#include <QString>

#include <functional>

namespace pixvane {

// A text typed in place on the picture. It shows the mark the text will be
// (its font, size, colour and backdrop, drawn as the saved picture draws
// it), a caret, and what an input method is composing, underlined. While it
// has the focus it takes every key, the editor's shortcuts too: Enter makes
// a new line, Ctrl+Enter ends the typing, Esc cancels it. The scene ends it
// otherwise (a click elsewhere, another tool) and makes the mark of it.
class TextTyping : public QGraphicsItem {
  public:
    enum { Type = UserType + 2 };
    enum class Ending { Keep, Cancel };
    // Called when the keys end the typing; the item may be taken out of
    // the scene then, but is deleted only after its event has returned.
    using Ended = std::function<void(Ending)>;
    // Called when what was typed or pasted would make the text longer than
    // kLongestText; it is left out.
    using TooLong = std::function<void()>;

    // `mark` (a text) as it starts; `serial` the document's mark it edits,
    // 0 for a new one. The caret stands at `cursor`.
    TextTyping(int serial, const Mark& mark, qsizetype cursor, Ended ended, TooLong tooLong);

    int type() const override { return Type; }
    int serial() const { return m_serial; }
    // The mark as typed so far, without what the input method still
    // composes.
    const Mark& mark() const { return m_mark; }
    qsizetype cursor() const { return m_cursor; }
    // The style's change from `before` to `after`, as a selected text takes
    // it.
    void restyle(const MarkStyle& before, const MarkStyle& after);
    // The caret to the gap between characters nearest `scenePoint`.
    void placeCaret(QPointF scenePoint);
    // Where the caret is drawn, in scene coordinates (the item never moves).
    QRectF caretRect() const;
    // Whether `scenePoint` is on the text: a click there places the caret.
    bool onText(QPointF scenePoint) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  protected:
    bool sceneEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    // The mark with what the input method composes at the caret.
    Mark shown() const;
    // `text` in place of `length` characters from `from`, the caret after
    // it; false (and nothing changes) when the text would grow too long.
    bool replace(qsizetype from, qsizetype length, const QString& text);
    void moveCaret(qsizetype to);
    void changed();

    int m_serial;
    Mark m_mark;
    qsizetype m_cursor;
    QString m_composing;
    qsizetype m_composingCursor = 0;
    Ended m_ended;
    TooLong m_tooLong;
};

}  // namespace pixvane
