#include "editor/annotation_scene.h"

#include "editor/mark_item.h"
#include "editor/text_typing.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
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

AnnotationScene::AnnotationScene(const QImage& picture, Tell tell, QObject* parent)
    : QGraphicsScene(parent), m_document(picture), m_tell(std::move(tell)) {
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
    m_typing.reset();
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
    // Another tool: the text typed so far is kept, as a click elsewhere
    // keeps it.
    finishTyping();
    takeBackGesture();
    m_tool = tool;
    if (tool != EditorTool::Select) {
        clearSelection();
    }
}

void AnnotationScene::setStyle(const MarkStyle& style) {
    // A text being typed takes the style and goes on: the font and its
    // size are chosen while typing.
    if (m_typing == nullptr) {
        takeBackGesture();
    }
    const MarkStyle before = m_style;
    m_style = style;
    std::vector<int> serials = selectedSerials();
    if (m_typing != nullptr) {
        m_typing->restyle(before, style);
        // An edited text's mark is restyled as a selected one is, in a step
        // of its own; its words come with the typing's end.
        if (m_typing->serial() != 0) {
            serials.push_back(m_typing->serial());
        }
    }
    m_document.restyle(serials, before, style);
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
    const TextTyping* typing = m_typing.get();
    const bool typed = typing != nullptr && !typing->mark().text.isEmpty();
    std::vector<Mark> result;
    for (const MarkItem* item : shownItems()) {
        if (typing != nullptr && item->serial() != 0 && item->serial() == typing->serial()) {
            if (typed) {
                result.push_back(typing->mark());
            }
        } else {
            result.push_back(item->sceneMark());
        }
    }
    if (typed && typing->serial() == 0) {
        result.push_back(typing->mark());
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
    return m_drawn != nullptr || m_cropBand != nullptr || m_resized.has_value() || m_moving ||
           m_typing != nullptr;
}

bool AnnotationScene::takeBackGesture() {
    if (!gestureInProgress()) {
        return false;
    }
    bool changed = false;
    if (m_typing != nullptr) {
        // Typed words are taken back as a drawn mark is.
        const Mark* before = m_document.find(m_typing->serial());
        changed = m_typing->mark().text != (before != nullptr ? before->text : QString());
        endTyping(false);
    }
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
    // drawn, the crop's band or a new text is in no step and carries on; a
    // text typed again whose mark the history took away goes with it.
    if (m_typing != nullptr && m_typing->serial() != 0 && m_document.find(m_typing->serial()) == nullptr) {
        endTyping(false);
    }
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
    finishTyping();
    takeBackGesture();
    const int serial = item.serial();
    const Mark* edited = m_document.find(serial);
    if (edited == nullptr || edited->kind != MarkKind::Text) {
        return;
    }
    startTyping(serial, *edited, edited->text.size());
}

void AnnotationScene::startTyping(int serial, const Mark& mark, qsizetype cursor) {
    finishTyping();
    // Called from the mouse, never from the keys of the text typed last.
    m_typed.reset();
    m_typing = std::make_unique<TextTyping>(
        serial, mark, cursor,
        [this](TextTyping::Ending ending) { endTyping(ending == TextTyping::Ending::Keep); },
        [this] {
            m_tell(QStringLiteral("一个文字标注最多 %1 个字。刚才输入或粘贴的内容会超出这个长度，没有加上。")
                       .arg(kLongestText));
        });
    if (MarkItem* item = markInScene(serial)) {
        // Typed where it was, among the marks as it was.
        m_typing->setZValue(item->zValue());
        item->setSelected(false);
        item->hide();
    } else {
        m_typing->setZValue(1e6);
    }
    addItem(m_typing.get());
    // The keys go to the text: the view the user clicked on has the focus,
    // the scene gives it to the text.
    for (QGraphicsView* view : views()) {
        if (view->isActiveWindow() && !view->hasFocus()) {
            view->setFocus(Qt::MouseFocusReason);
        }
    }
    setFocusItem(m_typing.get(), Qt::MouseFocusReason);
}

void AnnotationScene::finishTyping() { endTyping(true); }

void AnnotationScene::endTyping(bool keep) {
    if (m_typing == nullptr) {
        return;
    }
    std::unique_ptr<TextTyping> typing = std::move(m_typing);
    removeItem(typing.get());
    const int serial = typing->serial();
    const QString text = typing->mark().text;
    const Mark typed = typing->mark();
    m_typed = std::move(typing);
    MarkItem* item = markInScene(serial);
    if (item != nullptr) {
        item->show();
    }
    if (!keep) {
        return;
    }
    if (serial == 0) {
        if (!text.isEmpty()) {
            m_document.add({typed});
        }
        return;
    }
    if (m_document.find(serial) == nullptr) {
        return;
    }
    if (text.isEmpty()) {
        m_document.remove({serial});
        return;
    }
    m_document.setText(serial, text);
    if (item != nullptr && item->scene() == this) {
        item->setSelected(true);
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
    if (m_typing != nullptr) {
        // On the text the caret goes there; elsewhere the text is done, and
        // that is all the click does.
        if (m_typing->onText(at)) {
            m_typing->placeCaret(at);
            setFocusItem(m_typing.get(), Qt::MouseFocusReason);
        } else {
            finishTyping();
        }
        m_ignoreUntilRelease = true;
        event->accept();
        return;
    }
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
        startTyping(0, newMark(event->scenePos(), event->scenePos()), 0);
        return;
    }
    QGraphicsScene::mouseReleaseEvent(event);
    finishMoving();
}

void AnnotationScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (m_typing != nullptr) {
        // The second click on the text being typed, or after the first
        // ended it: it starts nothing new.
        m_ignoreUntilRelease = true;
        event->accept();
        return;
    }
    if (m_tool == EditorTool::Select && event->button() == Qt::LeftButton) {
        for (QGraphicsItem* item : items(event->scenePos())) {
            if (item->type() == MarkItem::Type) {
                auto* mark = static_cast<MarkItem*>(item);
                if (mark->serial() != 0 && mark->sceneMark().kind == MarkKind::Text) {
                    editText(*mark);
                    if (m_typing != nullptr) {
                        m_typing->placeCaret(event->scenePos());
                    }
                    // The button's release ends the double-click, nothing else.
                    m_ignoreUntilRelease = true;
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
