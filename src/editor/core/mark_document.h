#pragma once

#include "editor/core/mark_kinds.h"
#include "editor/core/marks.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <vector>

namespace pixvane {

// A mark in a document: `serial` names it for as long as the document
// lives (1, 2, 3 … in the order marks were made, a pasted one too).
struct PlacedMark {
    int serial = 0;
    std::shared_ptr<const Mark> mark;
};

// The annotation editor's document: a picture and the marks on it, bottom
// to top, with the rules for changing them. Every change is one step of
// `history()` and each step keeps the whole document before and after it,
// the marks it did not change shared with its neighbours, so that undo and
// redo put back exactly what was. Numbered markers always count 1, 2, 3 …
// in the order they were made.
class MarkDocument {
  public:
    // `picture` as Format_RGB32, counted in picture pixels.
    explicit MarkDocument(const QImage& picture);
    MarkDocument(const MarkDocument&) = delete;
    MarkDocument& operator=(const MarkDocument&) = delete;

    // Stays the same object, cropped or not.
    const QImage& picture() const { return m_now.picture; }
    // Bottom to top.
    const std::vector<PlacedMark>& placed() const { return m_now.marks; }
    std::vector<Mark> marks() const;
    // The mark of that serial, or none (undone away, deleted).
    const Mark* find(int serial) const;
    QUndoStack& history() { return m_history; }
    // Called after every change: a step made, undone or redone.
    void setOnChange(std::function<void()> changed) { m_changed = std::move(changed); }

    // Each is one step, or none when it would change nothing. Marks named
    // by serials that are not in the document are left out.
    // New marks on top; their serials. A text longer than kLongestText is
    // left out.
    std::vector<int> add(const std::vector<Mark>& marks);
    void remove(const std::vector<int>& serials);
    // Moves of the same marks that follow each other are one step: nudging
    // with the arrow keys is undone at once.
    void move(const std::vector<int>& serials, QPointF offset);
    // A mark given a new shape by its handles.
    void reshape(int serial, const Mark& mark);
    // A text's new words; whether that made a step. An empty text, or one
    // longer than kLongestText, changes nothing.
    bool setText(int serial, const QString& text);
    // What changed from `before` to `after`, where each mark's kind has it.
    void restyle(const std::vector<int>& serials, const MarkStyle& before, const MarkStyle& after);
    // In their order among themselves, above or below all the others.
    void bringToFront(const std::vector<int>& serials);
    void sendToBack(const std::vector<int>& serials);
    // Remembers the marks for paste (not a step).
    void copy(const std::vector<int>& serials);
    // The copied marks on top, a little further on than the last paste, so
    // that none hides another; their serials.
    std::vector<int> paste();
    // The picture cut to `area` (within it; not the whole); the marks keep
    // their places on it.
    void crop(QRect area);

    // The picture with every mark drawn on it.
    QImage flattened() const;

  private:
    struct State {
        QImage picture;
        std::vector<PlacedMark> marks;
    };
    class Step;

    void commit(State after, const QString& what, std::vector<int> moved = {});
    void put(const State& state);
    std::vector<PlacedMark> withSerials(const std::vector<Mark>& marks);
    void arrange(const std::vector<int>& serials, bool toFront);

    State m_now;
    QUndoStack m_history;
    std::function<void()> m_changed;
    int m_nextSerial = 1;
    std::vector<Mark> m_copied;
};

}  // namespace pixvane
