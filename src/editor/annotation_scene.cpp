#include "editor/annotation_scene.h"

#include "editor/mark_item.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace pixvane {

namespace {

std::optional<MarkKind> kindOf(EditorTool tool) {
    switch (tool) {
        case EditorTool::Arrow:
            return MarkKind::Arrow;
        case EditorTool::Line:
            return MarkKind::Line;
        case EditorTool::Rectangle:
            return MarkKind::Rectangle;
        case EditorTool::Ellipse:
            return MarkKind::Ellipse;
        case EditorTool::Pen:
            return MarkKind::Pen;
        case EditorTool::Highlighter:
            return MarkKind::Highlighter;
        case EditorTool::Text:
            return MarkKind::Text;
        case EditorTool::Number:
            return MarkKind::Number;
        case EditorTool::Pixelate:
            return MarkKind::Pixelate;
        case EditorTool::SolidBox:
            return MarkKind::SolidBox;
        case EditorTool::Blur:
            return MarkKind::Blur;
        case EditorTool::Select:
        case EditorTool::Crop:
            break;
    }
    return std::nullopt;
}

}  // namespace

AnnotationScene::AnnotationScene(const QImage& picture, AskText askText, QObject* parent)
    : QGraphicsScene(parent), m_document(picture), m_askText(std::move(askText)) {
    // Marks move and change size all the time; an index would be rebuilt
    // more often than it is asked.
    setItemIndexMethod(NoIndex);
    m_document.setOnChange([this] { follow(); });
    follow();
    // The scene's own steps start with no gesture in progress; a step made
    // from elsewhere while one is leaves it nothing to finish.
    connect(&m_document.history(), &QUndoStack::indexChanged, this, [this] {
        if (gestureInProgress()) {
            dropGesture();
        }
    });
}

AnnotationScene::~AnnotationScene() {
    // The marks' items go while the scene is whole: each takes itself out.
    m_items.clear();
}

void AnnotationScene::follow() {
    const QImage& picture = m_document.picture();
    if (picture.cacheKey() != m_shownPicture) {
        m_shownPicture = picture.cacheKey();
        setSceneRect(QRectF(picture.rect()));
        update();
        emit pictureResized(picture.size());
    }
    for (const auto& [serial, item] : m_items) {
        if (item->scene() == this && m_document.find(serial) == nullptr) {
            removeItem(item.get());
        }
    }
    double z = 0;
    for (const PlacedMark& placed : m_document.placed()) {
        std::unique_ptr<MarkItem>& item = m_items[placed.serial];
        if (!item) {
            item.reset(makeItem(placed.serial, *placed.mark));
        } else if (!item->shows(*placed.mark)) {
            item->setSceneMark(*placed.mark);
        }
        item->setZValue(++z);
        if (item->scene() != this) {
            addItem(item.get());
        }
    }
}

MarkItem* AnnotationScene::makeItem(int serial, const Mark& mark) {
    return new MarkItem(serial, mark, m_document.picture(),
                        [this](const MarkItem& item) -> const QImage& { return hiddenPixelsOf(item); });
}

void AnnotationScene::setTool(EditorTool tool) {
    takeBackGesture();
    m_tool = tool;
    if (tool != EditorTool::Select) {
        clearSelection();
    }
}

void AnnotationScene::setStyle(const MarkStyle& style) {
    takeBackGesture();
    const MarkStyle before = m_style;
    m_style = style;
    m_document.restyle(selectedSerials(), before, style);
}

std::vector<MarkItem*> AnnotationScene::markItems() const {
    std::vector<MarkItem*> result;
    for (const PlacedMark& placed : m_document.placed()) {
        result.push_back(m_items.at(placed.serial).get());
    }
    return result;
}

std::vector<MarkItem*> AnnotationScene::shownItems() const {
    std::vector<MarkItem*> result = markItems();
    if (m_drawn != nullptr) {
        result.push_back(m_drawn);
    }
    return result;
}

std::vector<Mark> AnnotationScene::marks() const {
    std::vector<Mark> result;
    for (const MarkItem* item : shownItems()) {
        result.push_back(item->sceneMark());
    }
    return result;
}

std::vector<MarkItem*> AnnotationScene::selectedMarks() const {
    std::vector<MarkItem*> result = markItems();
    std::erase_if(result, [](const MarkItem* item) { return !item->isSelected(); });
    return result;
}

std::vector<int> AnnotationScene::selectedSerials() const {
    std::vector<int> result;
    for (const MarkItem* item : selectedMarks()) {
        result.push_back(item->serial());
    }
    return result;
}

QImage AnnotationScene::flattened() const { return flattenMarks(picture(), marks()); }

MarkItem* AnnotationScene::markInScene(int serial) const {
    const auto found = m_items.find(serial);
    return found != m_items.end() && found->second->scene() == this ? found->second.get() : nullptr;
}

bool AnnotationScene::gestureInProgress() const {
    return m_drawn != nullptr || m_cropBand != nullptr || m_resized.has_value() || m_moving;
}

bool AnnotationScene::takeBackGesture() {
    if (!gestureInProgress()) {
        return false;
    }
    bool changed = false;
    if (m_drawn != nullptr) {
        // Only what the release would have kept counts as a change.
        changed = keepsDrawnMark(m_drawn->sceneMark());
        delete m_drawn;
        m_drawn = nullptr;
    }
    if (m_cropBand != nullptr) {
        changed = changed || (m_cropBand->rect().width() > 1 && m_cropBand->rect().height() > 1);
        delete m_cropBand;
        m_cropBand = nullptr;
    }
    // A mark moved or resized goes back to where the document has it.
    for (const PlacedMark& placed : m_document.placed()) {
        MarkItem* item = m_items.at(placed.serial).get();
        if (!item->shows(*placed.mark)) {
            item->setSceneMark(*placed.mark);
            changed = true;
        }
    }
    m_resized.reset();
    m_moving = false;
    m_ignoreUntilRelease = true;
    // Qt would go on moving the marks it was dragging.
    if (QGraphicsItem* grabber = mouseGrabberItem()) {
        grabber->ungrabMouse();
    }
    return changed;
}

void AnnotationScene::dropGesture() {
    // The items show the document as the history left it. A mark being
    // drawn or the crop's band is in no step and carries on.
    if (m_resized || m_moving) {
        m_resized.reset();
        m_moving = false;
        m_ignoreUntilRelease = true;
        if (QGraphicsItem* grabber = mouseGrabberItem()) {
            grabber->ungrabMouse();
        }
    }
}

void AnnotationScene::undo() {
    if (takeBackGesture()) {
        return;
    }
    history().undo();
}

void AnnotationScene::redo() {
    takeBackGesture();
    history().redo();
}

void AnnotationScene::addMark(const Mark& mark) {
    takeBackGesture();
    m_document.add({mark});
}

void AnnotationScene::deleteSelection() {
    takeBackGesture();
    m_document.remove(selectedSerials());
}

void AnnotationScene::nudgeSelection(QPointF offset) {
    takeBackGesture();
    m_document.move(selectedSerials(), offset);
}

void AnnotationScene::bringSelectionToFront() {
    takeBackGesture();
    m_document.bringToFront(selectedSerials());
}

void AnnotationScene::sendSelectionToBack() {
    takeBackGesture();
    m_document.sendToBack(selectedSerials());
}

void AnnotationScene::copySelection() { m_document.copy(selectedSerials()); }

void AnnotationScene::paste() {
    takeBackGesture();
    const std::vector<int> pasted = m_document.paste();
    if (pasted.empty()) {
        return;
    }
    clearSelection();
    for (const int serial : pasted) {
        m_items.at(serial)->setSelected(true);
    }
}

void AnnotationScene::crop(QRect area) {
    takeBackGesture();
    m_document.crop(area);
}

void AnnotationScene::editText(MarkItem& item) {
    takeBackGesture();
    const int serial = item.serial();
    const Mark* asked = m_document.find(serial);
    if (asked == nullptr || asked->kind != MarkKind::Text) {
        return;
    }
    const QString current = asked->text;
    const std::optional<QString> text = m_askText(current);
    // While the text was asked for, the history may have moved: the answer
    // goes to the mark as it now is, if it is still there.
    takeBackGesture();
    if (text) {
        m_document.setText(serial, *text);
    }
}

const QImage& AnnotationScene::hiddenPixelsOf(const MarkItem& item) {
    std::vector<MarkItem*> hiding;
    std::vector<Mark> marks;
    std::vector<int> serials;
    for (MarkItem* shown : shownItems()) {
        Mark record = shown->sceneMark();
        if (hidesPicture(record.kind)) {
            hiding.push_back(shown);
            marks.push_back(std::move(record));
            serials.push_back(shown->serial());
        }
    }
    const QImage& picture = m_document.picture();
    if (marks != m_hiddenMarks || serials != m_hiddenSerials || picture.cacheKey() != m_hiddenPicture) {
        const std::vector<QImage> pixels = hiddenAreas(picture, marks);
        m_hidden.clear();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            m_hidden[serials[i]] = pixels[i];
        }
        m_hiddenMarks = std::move(marks);
        m_hiddenSerials = std::move(serials);
        m_hiddenPicture = picture.cacheKey();
        // One mark's change can change what the others show, wherever they
        // are: each is drawn again.
        for (MarkItem* mark : hiding) {
            if (mark != &item) {
                mark->update();
            }
        }
    }
    static const QImage none;
    const auto found = m_hidden.find(item.serial());
    return found != m_hidden.end() ? found->second : none;
}

void AnnotationScene::drawBackground(QPainter* painter, const QRectF& area) {
    const QRect exposed = area.toAlignedRect();
    const QRect shown = exposed.intersected(picture().rect());
    // Grey only where the picture is not: a 4K picture covers most of a view.
    for (const QRect& around : QRegion(exposed).subtracted(QRegion(shown))) {
        painter->fillRect(around, QColor(128, 128, 128));
    }
    if (!shown.isEmpty()) {
        // Pixel for pixel at one screen pixel or more for a picture pixel;
        // smoothed only where a fitted picture is shown smaller.
        const double screenPixels = painter->worldTransform().m11() * painter->device()->devicePixelRatioF();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, screenPixels < 0.999);
        painter->drawImage(shown, picture(), shown);
    }
}

Mark AnnotationScene::newMark(QPointF from, QPointF to) const {
    return drawnMark(kindOf(m_tool).value_or(MarkKind::Rectangle), m_style, from, to);
}

void AnnotationScene::startDrawing(QPointF at) {
    m_start = at;
    if (m_tool == EditorTool::Crop) {
        m_cropBand = new QGraphicsRectItem(QRectF(at, at));
        QPen pen(Qt::white, 0, Qt::DashLine);
        m_cropBand->setPen(pen);
        m_cropBand->setBrush(QColor(0, 0, 0, 60));
        m_cropBand->setZValue(1e9);
        addItem(m_cropBand);
        return;
    }
    // A text and a numbered marker are placed where the press ends.
    if (traitsOf(kindOf(m_tool).value_or(MarkKind::Rectangle)).placedByClick) {
        return;
    }
    m_drawn = makeItem(0, newMark(at, at));
    // Above every mark, below the crop's band.
    m_drawn->setZValue(1e6);
    addItem(m_drawn);
}

void AnnotationScene::continueDrawing(QPointF at) {
    if (m_cropBand != nullptr) {
        m_cropBand->setRect(QRectF(m_start, at).normalized());
        return;
    }
    if (m_drawn == nullptr) {
        return;
    }
    Mark mark = m_drawn->sceneMark();
    if (traitsOf(mark.kind).stroke) {
        if (mark.points.back() != at) {
            mark.points.push_back(at);
        }
    } else {
        mark = newMark(m_start, at);
    }
    m_drawn->setSceneMark(mark);
}

void AnnotationScene::finishDrawing() {
    if (m_cropBand != nullptr) {
        const QRect area = m_cropBand->rect().toAlignedRect();
        delete m_cropBand;
        m_cropBand = nullptr;
        if (area.width() > 1 && area.height() > 1) {
            crop(area);
        }
        return;
    }
    if (m_drawn == nullptr) {
        return;
    }
    const Mark mark = m_drawn->sceneMark();
    delete m_drawn;
    m_drawn = nullptr;
    if (keepsDrawnMark(mark)) {
        m_document.add({mark});
    }
}

void AnnotationScene::finishMoving() {
    m_moving = false;
    // Qt drags every selected mark by the same offset.
    std::vector<int> moved;
    QPointF offset;
    for (const MarkItem* item : markItems()) {
        if (!item->pos().isNull()) {
            moved.push_back(item->serial());
            offset = item->pos();
        }
    }
    m_document.move(moved, offset);
}

void AnnotationScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    // A new press: whatever was taken back has had its release.
    m_ignoreUntilRelease = false;
    const QPointF at = event->scenePos();
    if (m_tool != EditorTool::Select) {
        startDrawing(at);
        event->accept();
        return;
    }
    for (MarkItem* item : selectedMarks()) {
        if (const std::optional<int> handle = item->handleAt(at, m_pixelsPerScreenPixel)) {
            m_resized = item->serial();
            m_handle = *handle;
            event->accept();
            return;
        }
    }
    QGraphicsScene::mousePressEvent(event);
    m_moving = !selectedMarks().empty();
}

void AnnotationScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (m_ignoreUntilRelease) {
        event->accept();
        return;
    }
    if (m_resized) {
        MarkItem* item = markInScene(*m_resized);
        if (const Mark* before = m_document.find(*m_resized); item != nullptr && before != nullptr) {
            item->setSceneMark(withHandleMoved(*before, m_handle, event->scenePos()));
        }
        return;
    }
    if (isDrawing()) {
        continueDrawing(event->scenePos());
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void AnnotationScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QGraphicsScene::mouseReleaseEvent(event);
        return;
    }
    if (m_ignoreUntilRelease) {
        m_ignoreUntilRelease = false;
        event->accept();
        return;
    }
    if (m_resized) {
        const int serial = *m_resized;
        m_resized.reset();
        if (const MarkItem* item = markInScene(serial)) {
            m_document.reshape(serial, item->sceneMark());
        }
        return;
    }
    if (isDrawing()) {
        continueDrawing(event->scenePos());
        finishDrawing();
        return;
    }
    if (m_tool == EditorTool::Number) {
        addMark(newMark(event->scenePos(), event->scenePos()));
        return;
    }
    if (m_tool == EditorTool::Text) {
        const std::optional<QString> text = m_askText(QString());
        if (text && !text->isEmpty()) {
            Mark mark = newMark(event->scenePos(), event->scenePos());
            mark.text = *text;
            addMark(mark);
        }
        return;
    }
    QGraphicsScene::mouseReleaseEvent(event);
    finishMoving();
}

void AnnotationScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (m_tool == EditorTool::Select && event->button() == Qt::LeftButton) {
        for (QGraphicsItem* item : items(event->scenePos())) {
            if (item->type() == MarkItem::Type) {
                auto* mark = static_cast<MarkItem*>(item);
                if (mark->serial() != 0 && mark->sceneMark().kind == MarkKind::Text) {
                    editText(*mark);
                    return;
                }
                break;
            }
        }
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void AnnotationScene::wheelEvent(QGraphicsSceneWheelEvent* event) {
    if (m_drawn == nullptr) {
        QGraphicsScene::wheelEvent(event);
        return;
    }
    // The width while drawing: a notch a pixel.
    const double step = event->delta() > 0 ? 1 : -1;
    m_style.width = std::clamp(m_style.width + step, kThinnestMark, kThickestMark);
    Mark mark = m_drawn->sceneMark();
    mark.width = m_style.width;
    m_drawn->setSceneMark(mark);
    event->accept();
    emit styleChanged(m_style);
}

}  // namespace pixvane
