/*
 * Holds the picture and its marks as one state and records each change as a step on a QUndoStack.
 * Each editing method copies the current state, changes the copy and hands it to commit, which
 * renumbers the markers and pushes a Step holding the state before and after; the stack's push
 * runs the Step's redo, which puts the new state and calls the change callback. Marks are held as
 * shared pointers to const marks, so copied states share unchanged marks and a change swaps in a
 * new pointer. Moves carry their marks' serials so that back-to-back moves of the same marks merge
 * into one step.
 */
#include "editor/core/mark_document.h"

#include <QUndoCommand>

#include <algorithm>

namespace pixvane {

namespace {

// A pasted mark lands this far from its original, so that it shows.
constexpr double kPasteOffset = 10;

bool named(const std::vector<int>& serials, int serial) {
    return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

// Numbered markers count 1, 2, 3 … in the order they were made.
void renumber(std::vector<PlacedMark>& marks) {
    // Pointers into `marks` stay valid: the vector is not resized here.
    std::vector<PlacedMark*> numbers;
    for (PlacedMark& placed : marks) {
        if (placed.mark->kind == MarkKind::Number) {
            numbers.push_back(&placed);
        }
    }
    // Serials only grow as marks are made, so the lowest is the oldest: markers of serials 7, 3
    // and 12 get 2, 1 and 3; once 3 is removed, 7 becomes 1.
    std::sort(numbers.begin(), numbers.end(),
              [](const PlacedMark* a, const PlacedMark* b) { return a->serial < b->serial; });
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        if (numbers[i]->mark->number != number) {
            // A new mark rather than an edit in place: the old one may be shared by states kept in
            // the history.
            auto renumbered = std::make_shared<Mark>(*numbers[i]->mark);
            renumbered->number = number;
            numbers[i]->mark = std::move(renumbered);
        }
    }
}

}  // namespace

// The document before and after one change.
class MarkDocument::Step : public QUndoCommand {
  public:
    Step(MarkDocument& document, State before, State after, const QString& what, std::vector<int> moved)
        : QUndoCommand(what),
          m_document(document),
          m_before(std::move(before)),
          m_after(std::move(after)),
          m_moved(std::move(moved)) {}

    void redo() override { m_document.put(m_after); }
    void undo() override { m_document.put(m_before); }
    // An id of -1 keeps a step from ever merging; every move has id 1, so the stack offers a
    // following move to mergeWith.
    int id() const override { return m_moved.empty() ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const Step*>(other);
        // Same marks in the same order: this step keeps its before and takes the next one's after,
        // so three nudges of the same two marks undo as one step back to where the first nudge
        // found them.
        if (next->m_moved != m_moved) {
            return false;
        }
        m_after = next->m_after;
        return true;
    }

  private:
    MarkDocument& m_document;
    State m_before;
    State m_after;
    std::vector<int> m_moved;  // a move's marks, in the document's order
};

MarkDocument::MarkDocument(const QImage& picture) {
    // Format_RGB32, whatever the picture came in as.
    m_now.picture = picture.convertToFormat(QImage::Format_RGB32);
    // Marks count in picture pixels, whatever the picture says of the
    // screen it came from.
    m_now.picture.setDevicePixelRatio(1);
}

std::vector<Mark> MarkDocument::marks() const {
    std::vector<Mark> result;
    result.reserve(m_now.marks.size());
    for (const PlacedMark& placed : m_now.marks) {
        result.push_back(*placed.mark);
    }
    return result;
}

const Mark* MarkDocument::find(int serial) const {
    for (const PlacedMark& placed : m_now.marks) {
        if (placed.serial == serial) {
            return placed.mark.get();
        }
    }
    return nullptr;
}

QImage MarkDocument::flattened() const { return flattenMarks(m_now.picture, marks()); }

void MarkDocument::put(const State& state) {
    // Undo and redo put whole states, so undoing a crop also gives back the uncropped picture.
    m_now = state;
    if (m_changed) {
        m_changed();
    }
}

void MarkDocument::commit(State after, const QString& what, std::vector<int> moved) {
    // Numbers are set before the push, so the stored after state already has them.
    renumber(after.marks);
    m_history.push(new Step(*this, m_now, std::move(after), what, std::move(moved)));
}

std::vector<PlacedMark> MarkDocument::withSerials(const std::vector<Mark>& marks) {
    std::vector<PlacedMark> result;
    result.reserve(marks.size());
    for (const Mark& mark : marks) {
        // Serials are never reused, so a mark put back by undo keeps its own serial.
        result.push_back({m_nextSerial++, std::make_shared<const Mark>(mark)});
    }
    return result;
}

std::vector<int> MarkDocument::add(const std::vector<Mark>& marks) {
    std::vector<Mark> kept = marks;
    // Marks whose text is too long are dropped; when none remain there is no step and no serials.
    std::erase_if(kept, [](const Mark& mark) { return textLength(mark.text) > kLongestText; });
    if (kept.empty()) {
        return {};
    }
    State after = m_now;
    std::vector<int> serials;
    for (PlacedMark& placed : withSerials(kept)) {
        serials.push_back(placed.serial);
        after.marks.push_back(std::move(placed));
    }
    commit(std::move(after), QStringLiteral("添加标注"));
    return serials;
}

void MarkDocument::remove(const std::vector<int>& serials) {
    State after = m_now;
    std::erase_if(after.marks, [&](const PlacedMark& placed) { return named(serials, placed.serial); });
    // No step when none of the serials were in the document.
    if (after.marks.size() != m_now.marks.size()) {
        commit(std::move(after), QStringLiteral("删除标注"));
    }
}

void MarkDocument::move(const std::vector<int>& serials, QPointF offset) {
    State after = m_now;
    std::vector<int> moved;
    for (PlacedMark& placed : after.marks) {
        if (named(serials, placed.serial)) {
            placed.mark = std::make_shared<const Mark>(movedMark(*placed.mark, offset));
            // Serials are collected in the document's order, whatever order the caller gave, so
            // mergeWith compares like with like.
            moved.push_back(placed.serial);
        }
    }
    if (!moved.empty()) {
        commit(std::move(after), QStringLiteral("移动标注"), std::move(moved));
    }
}

void MarkDocument::reshape(int serial, const Mark& mark) {
    State after = m_now;
    for (PlacedMark& placed : after.marks) {
        // No step when the mark is unchanged or the serial is absent.
        if (placed.serial == serial && !(*placed.mark == mark)) {
            placed.mark = std::make_shared<const Mark>(mark);
            commit(std::move(after), QStringLiteral("调整大小"));
            return;
        }
    }
}

bool MarkDocument::setText(int serial, const QString& text) {
    // Refuses empty or too long text; returns false too when the serial is not a text mark or the
    // words are the same.
    if (text.isEmpty() || textLength(text) > kLongestText) {
        return false;
    }
    State after = m_now;
    for (PlacedMark& placed : after.marks) {
        if (placed.serial == serial && placed.mark->kind == MarkKind::Text && placed.mark->text != text) {
            auto changed = std::make_shared<Mark>(*placed.mark);
            changed->text = text;
            placed.mark = std::move(changed);
            commit(std::move(after), QStringLiteral("修改文字"));
            return true;
        }
    }
    return false;
}

void MarkDocument::restyle(const std::vector<int>& serials, const MarkStyle& before, const MarkStyle& after) {
    State changed = m_now;
    bool any = false;
    for (PlacedMark& placed : changed.marks) {
        if (!named(serials, placed.serial)) {
            continue;
        }
        const Mark restyledMark = restyled(*placed.mark, before, after);
        if (!(restyledMark == *placed.mark)) {
            placed.mark = std::make_shared<const Mark>(restyledMark);
            any = true;
        }
    }
    // One step only when at least one mark actually changed.
    if (any) {
        commit(std::move(changed), QStringLiteral("更改样式"));
    }
}

void MarkDocument::arrange(const std::vector<int>& serials, bool toFront) {
    // A step even when they are there already: the user asked for one.
    if (std::none_of(m_now.marks.begin(), m_now.marks.end(),
                     [&](const PlacedMark& placed) { return named(serials, placed.serial); })) {
        return;
    }
    State after = m_now;
    // What goes below first; each part keeps its own order.
    std::stable_partition(after.marks.begin(), after.marks.end(),
                          [&](const PlacedMark& placed) { return named(serials, placed.serial) != toFront; });
    commit(std::move(after), QStringLiteral("调整层次"));
}

void MarkDocument::bringToFront(const std::vector<int>& serials) { arrange(serials, true); }

void MarkDocument::sendToBack(const std::vector<int>& serials) { arrange(serials, false); }

void MarkDocument::copy(const std::vector<int>& serials) {
    // The copy replaces the earlier one, even when nothing is named.
    m_copied.clear();
    for (const PlacedMark& placed : m_now.marks) {
        if (named(serials, placed.serial)) {
            m_copied.push_back(*placed.mark);
        }
    }
}

std::vector<int> MarkDocument::paste() {
    for (Mark& mark : m_copied) {
        // The offset adds up across pastes: the first paste lands 10 pixels off the originals, the
        // second 20, so repeated pastes never cover one another.
        mark = movedMark(mark, QPointF(kPasteOffset, kPasteOffset));
    }
    if (m_copied.empty()) {
        return {};
    }
    State after = m_now;
    std::vector<int> serials;
    for (PlacedMark& placed : withSerials(m_copied)) {
        serials.push_back(placed.serial);
        after.marks.push_back(std::move(placed));
    }
    commit(std::move(after), QStringLiteral("粘贴标注"));
    return serials;
}

void MarkDocument::crop(QRect area) {
    area = area.intersected(m_now.picture.rect());
    // No step for an area outside the picture or for the whole picture.
    if (area.isEmpty() || area == m_now.picture.rect()) {
        return;
    }
    State after{m_now.picture.copy(area), m_now.marks};
    for (PlacedMark& placed : after.marks) {
        // Marks keep their place on the picture: with an area at (100, 50), a mark at (120, 70)
        // moves to (20, 20); marks outside the area stay in the document.
        placed.mark = std::make_shared<const Mark>(movedMark(*placed.mark, -QPointF(area.topLeft())));
    }
    commit(std::move(after), QStringLiteral("裁剪"));
}

}  // namespace pixvane
