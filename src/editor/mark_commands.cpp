/*
 * Undo steps for the annotation editor. Each command keeps what it needs to apply and reverse one
 * change; the undo stack calls redo when it is pushed, then undo and redo as the user steps
 * through history. PlaceMarks moves items into and out of the scene and owns them while they are
 * out. Moves, record changes and layer changes keep per-item values in parallel vectors of the
 * same length as their items. A crop keeps the whole uncut picture.
 */
#include "editor/mark_commands.h"

#include "editor/annotation_scene.h"
#include "editor/mark_item.h"

namespace pixvane {

PlaceMarks::PlaceMarks(AnnotationScene& scene, std::vector<MarkItem*> items, Way way, const QString& text)
    : QUndoCommand(text), m_scene(scene), m_items(std::move(items)), m_way(way) {}

PlaceMarks::~PlaceMarks() {
    // Left out of the scene by this step (an undone addition, a done
    // removal), the marks are known to this step alone.
    if (!m_inScene) {
        qDeleteAll(m_items);
    }
}

void PlaceMarks::redo() { put(m_way == Way::Add); }

void PlaceMarks::undo() { put(m_way == Way::Remove); }

// Attaches or detaches every item, then records where they are so the destructor knows whether it
// owns them.
void PlaceMarks::put(bool inScene) {
    for (MarkItem* item : m_items) {
        inScene ? m_scene.attach(item) : m_scene.detach(item);
    }
    m_inScene = inScene;
}

MoveMarks::MoveMarks(std::vector<MarkItem*> items, std::vector<QPointF> from, std::vector<QPointF> to)
    : QUndoCommand(QStringLiteral("移动标注")),
      m_items(std::move(items)),
      m_from(std::move(from)),
      m_to(std::move(to)) {}

void MoveMarks::redo() {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setPos(m_to[i]);
    }
}

void MoveMarks::undo() {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setPos(m_from[i]);
    }
}

// Qt merges only commands with the same id (1), so the cast holds. The earlier step keeps its own
// start and takes the later end: nudges (0,0)→(1,0) then (1,0)→(2,0) become one step (0,0)→(2,0).
// Different items, or the same ones in another order, stay separate steps.
bool MoveMarks::mergeWith(const QUndoCommand* other) {
    const auto* move = static_cast<const MoveMarks*>(other);
    if (move->m_items != m_items) {
        return false;
    }
    m_to = move->m_to;
    return true;
}

ChangeMarks::ChangeMarks(AnnotationScene& scene, std::vector<MarkItem*> items, std::vector<Mark> before,
                         std::vector<Mark> after, const QString& text)
    : QUndoCommand(text),
      m_scene(scene),
      m_items(std::move(items)),
      m_before(std::move(before)),
      m_after(std::move(after)) {}

void ChangeMarks::redo() {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setSceneMark(m_after[i]);
    }
    m_scene.renumber();
}

void ChangeMarks::undo() {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setSceneMark(m_before[i]);
    }
    m_scene.renumber();
}

ArrangeMarks::ArrangeMarks(std::vector<MarkItem*> items, std::vector<double> before,
                           std::vector<double> after)
    : QUndoCommand(QStringLiteral("调整层次")),
      m_items(std::move(items)),
      m_before(std::move(before)),
      m_after(std::move(after)) {}

void ArrangeMarks::redo() {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setZValue(m_after[i]);
    }
}

void ArrangeMarks::undo() {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setZValue(m_before[i]);
    }
}

CropPicture::CropPicture(AnnotationScene& scene, QRect area)
    : QUndoCommand(QStringLiteral("裁剪")), m_scene(scene), m_before(scene.picture()), m_area(area) {}

void CropPicture::redo() {
    // Cuts from the kept picture, not the current one, so a redo after an undo repeats the same
    // cut. Marks shift by the area's corner: with the area at (10,20), a mark at (15,25) moves to
    // (5,5), the same spot on the picture.
    m_scene.setPicture(m_before.copy(m_area));
    for (MarkItem* item : m_scene.markItems()) {
        item->setPos(item->pos() - m_area.topLeft());
    }
}

void CropPicture::undo() {
    // Puts back the kept picture and shifts every mark back by the same corner.
    m_scene.setPicture(m_before);
    for (MarkItem* item : m_scene.markItems()) {
        item->setPos(item->pos() + m_area.topLeft());
    }
}

}  // namespace pixvane
