#include "editor/annotation_scene.h"

#include "editor/mark_commands.h"
#include "editor/mark_item.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace pixvane {

namespace {

// A pasted mark lands this far from its original, so that it shows.
constexpr double kPasteOffset = 10;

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

bool hasWidth(MarkKind kind) {
    return kind == MarkKind::Rectangle || kind == MarkKind::Ellipse || kind == MarkKind::Line ||
           kind == MarkKind::Arrow || kind == MarkKind::Pen || kind == MarkKind::Highlighter;
}

bool hasColour(MarkKind kind) { return kind != MarkKind::Pixelate && kind != MarkKind::Blur; }

// A numbered marker's circle for a mark width: it grows with the width so
// that the number reads at any.
double numberDiameter(double width) { return 16 + 4 * width; }

// The style's change applied to one mark: only what changed, and only what
// the mark's kind has.
Mark restyled(Mark mark, const MarkStyle& before, const MarkStyle& after) {
    if (after.colour != before.colour && hasColour(mark.kind)) {
        mark.colour = after.colour;
    }
    if (after.width != before.width && hasWidth(mark.kind)) {
        mark.width = after.width;
    }
    if (after.filled != before.filled &&
        (mark.kind == MarkKind::Rectangle || mark.kind == MarkKind::Ellipse)) {
        mark.filled = after.filled;
    }
    if (mark.kind == MarkKind::Text) {
        if (after.fontFamily != before.fontFamily) {
            mark.fontFamily = after.fontFamily;
        }
        if (after.fontSize != before.fontSize) {
            mark.fontSize = after.fontSize;
        }
        if (after.backdrop != before.backdrop) {
            mark.backdrop = after.backdrop;
        }
    }
    return mark;
}

}  // namespace

AnnotationScene::AnnotationScene(const QImage& picture, AskText askText, QObject* parent)
    : QGraphicsScene(parent),
      m_picture(picture.convertToFormat(QImage::Format_RGB32)),
      m_askText(std::move(askText)) {
    // Marks and the background count in picture pixels, whatever the
    // picture says of the screen it came from.
    m_picture.setDevicePixelRatio(1);
    setSceneRect(QRectF(m_picture.rect()));
    // Marks move and change size all the time; an index would be rebuilt
    // more often than it is asked.
    setItemIndexMethod(NoIndex);
    // The scene's own steps start with no gesture in progress; a step made
    // from elsewhere while one is leaves it nothing to finish.
    connect(&m_history, &QUndoStack::indexChanged, this, [this] {
        if (gestureInProgress()) {
            dropGesture();
        }
    });
}

AnnotationScene::~AnnotationScene() {
    // The history's steps hold items that are out of the scene; they go
    // before the scene deletes the rest.
    m_history.clear();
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
    std::vector<MarkItem*> changed;
    std::vector<Mark> was;
    std::vector<Mark> now;
    for (MarkItem* item : selectedMarks()) {
        const Mark mark = item->sceneMark();
        const Mark after = restyled(mark, before, style);
        if (!(after == mark)) {
            changed.push_back(item);
            was.push_back(mark);
            now.push_back(after);
        }
    }
    if (!changed.empty()) {
        record(new ChangeMarks(*this, changed, was, now, QStringLiteral("更改样式")));
    }
}

std::vector<MarkItem*> AnnotationScene::markItems() const {
    std::vector<MarkItem*> result;
    for (QGraphicsItem* item : items()) {
        if (item->type() == MarkItem::Type) {
            result.push_back(static_cast<MarkItem*>(item));
        }
    }
    // The stacking order as the marks are drawn. Qt's own order of items
    // that were taken out and put back (undo) follows when they came back,
    // not their place.
    std::sort(result.begin(), result.end(), [](const MarkItem* a, const MarkItem* b) {
        return a->zValue() != b->zValue() ? a->zValue() < b->zValue() : a->serial() < b->serial();
    });
    return result;
}

std::vector<Mark> AnnotationScene::marks() const {
    std::vector<Mark> result;
    for (const MarkItem* item : markItems()) {
        result.push_back(item->sceneMark());
    }
    return result;
}

std::vector<MarkItem*> AnnotationScene::selectedMarks() const {
    std::vector<MarkItem*> result;
    for (MarkItem* item : markItems()) {
        if (item->isSelected()) {
            result.push_back(item);
        }
    }
    return result;
}

QImage AnnotationScene::flattened() const { return flattenMarks(m_picture, marks()); }

MarkItem* AnnotationScene::makeItem(const Mark& mark) {
    auto* item = new MarkItem(mark, m_picture, m_nextSerial++);
    double top = 0;
    for (const MarkItem* other : markItems()) {
        top = std::max(top, other->zValue());
    }
    item->setZValue(top + 1);
    return item;
}

MarkItem* AnnotationScene::markInScene(int serial) const {
    for (QGraphicsItem* item : items()) {
        if (item->type() == MarkItem::Type && static_cast<MarkItem*>(item)->serial() == serial) {
            return static_cast<MarkItem*>(item);
        }
    }
    return nullptr;
}

void AnnotationScene::record(QUndoCommand* step) {
    // Every step's marks are in the scene when it is made: a mark out of
    // it belongs to an undone step, which this push may free.
    takeBackGesture();
    m_history.push(step);
}

bool AnnotationScene::gestureInProgress() const {
    return m_drawn != nullptr || m_cropBand != nullptr || m_resized.has_value() || !m_pressPositions.empty();
}

bool AnnotationScene::takeBackGesture() {
    if (!gestureInProgress()) {
        return false;
    }
    bool changed = false;
    if (m_drawn != nullptr) {
        // Only what the release would have kept counts as a change.
        const Mark mark = m_drawn->sceneMark();
        const QRectF frame = markFrame(mark);
        changed = mark.kind == MarkKind::Pen || mark.kind == MarkKind::Highlighter || frame.width() >= 2 ||
                  frame.height() >= 2;
        delete m_drawn;
        m_drawn = nullptr;
    }
    if (m_cropBand != nullptr) {
        changed = changed || (m_cropBand->rect().width() > 1 && m_cropBand->rect().height() > 1);
        delete m_cropBand;
        m_cropBand = nullptr;
    }
    if (m_resized) {
        if (MarkItem* item = markInScene(*m_resized)) {
            changed = changed || !(item->sceneMark() == m_beforeResize);
            item->setSceneMark(m_beforeResize);
        }
        m_resized.reset();
    }
    for (const auto& [serial, pos] : m_pressPositions) {
        if (MarkItem* item = markInScene(serial); item != nullptr && item->pos() != pos) {
            item->setPos(pos);
            changed = true;
        }
    }
    m_pressPositions.clear();
    m_ignoreUntilRelease = true;
    // Qt would go on moving the marks it was dragging.
    if (QGraphicsItem* grabber = mouseGrabberItem()) {
        grabber->ungrabMouse();
    }
    return changed;
}

void AnnotationScene::dropGesture() {
    // The history has set the marks as its steps say; they stay so. A mark
    // being drawn or the crop's band is in no step and carries on.
    if (m_resized || !m_pressPositions.empty()) {
        m_resized.reset();
        m_pressPositions.clear();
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
    m_history.undo();
}

void AnnotationScene::redo() {
    takeBackGesture();
    m_history.redo();
}

void AnnotationScene::addMark(const Mark& mark) {
    takeBackGesture();
    record(new PlaceMarks(*this, {makeItem(mark)}, PlaceMarks::Way::Add, QStringLiteral("添加标注")));
}

void AnnotationScene::deleteSelection() {
    takeBackGesture();
    std::vector<MarkItem*> items = selectedMarks();
    if (!items.empty()) {
        record(new PlaceMarks(*this, std::move(items), PlaceMarks::Way::Remove, QStringLiteral("删除标注")));
    }
}

void AnnotationScene::nudgeSelection(QPointF offset) {
    takeBackGesture();
    const std::vector<MarkItem*> items = selectedMarks();
    if (items.empty()) {
        return;
    }
    std::vector<QPointF> from;
    std::vector<QPointF> to;
    for (const MarkItem* item : items) {
        from.push_back(item->pos());
        to.push_back(item->pos() + offset);
    }
    record(new MoveMarks(items, from, to));
}

void AnnotationScene::arrange(bool toFront) {
    takeBackGesture();
    const std::vector<MarkItem*> all = markItems();
    const std::vector<MarkItem*> items = selectedMarks();
    if (items.empty()) {
        return;
    }
    double top = 0;
    double bottom = 0;
    for (const MarkItem* item : all) {
        top = std::max(top, item->zValue());
        bottom = std::min(bottom, item->zValue());
    }
    std::vector<double> before;
    std::vector<double> after;
    for (std::size_t i = 0; i < items.size(); ++i) {
        before.push_back(items[i]->zValue());
        // In their order among themselves, above or below all the others.
        after.push_back(toFront ? top + 1 + static_cast<double>(i)
                                : bottom - static_cast<double>(items.size()) + static_cast<double>(i));
    }
    record(new ArrangeMarks(items, before, after));
}

void AnnotationScene::bringSelectionToFront() { arrange(true); }

void AnnotationScene::sendSelectionToBack() { arrange(false); }

void AnnotationScene::copySelection() {
    m_copied.clear();
    for (const MarkItem* item : selectedMarks()) {
        m_copied.push_back(item->sceneMark());
    }
}

void AnnotationScene::paste() {
    takeBackGesture();
    if (m_copied.empty()) {
        return;
    }
    std::vector<MarkItem*> items;
    for (Mark& mark : m_copied) {
        // Each paste a little further on, so that none hides the last.
        mark = movedMark(mark, QPointF(kPasteOffset, kPasteOffset));
        items.push_back(makeItem(mark));
    }
    record(new PlaceMarks(*this, items, PlaceMarks::Way::Add, QStringLiteral("粘贴标注")));
    clearSelection();
    for (MarkItem* item : items) {
        item->setSelected(true);
    }
}

void AnnotationScene::crop(QRect area) {
    takeBackGesture();
    area = area.intersected(m_picture.rect());
    if (area.isEmpty() || area == m_picture.rect()) {
        return;
    }
    record(new CropPicture(*this, area));
}

void AnnotationScene::editText(MarkItem& item) {
    takeBackGesture();
    const Mark asked = item.sceneMark();
    if (asked.kind != MarkKind::Text) {
        return;
    }
    const int serial = item.serial();
    const std::optional<QString> text = m_askText(asked.text);
    // While the text was asked for, the history may have moved: the answer
    // goes to the mark as it now is, if it is still there.
    MarkItem* now = markInScene(serial);
    if (now == nullptr || !text || text->isEmpty()) {
        return;
    }
    const Mark before = now->sceneMark();
    if (*text == before.text) {
        return;
    }
    Mark after = before;
    after.text = *text;
    record(new ChangeMarks(*this, {now}, {before}, {after}, QStringLiteral("修改文字")));
}

void AnnotationScene::attach(MarkItem* item) {
    if (item->scene() != this) {
        addItem(item);
    }
    renumber();
}

void AnnotationScene::detach(MarkItem* item) {
    if (item->scene() == this) {
        removeItem(item);
    }
    renumber();
}

void AnnotationScene::setPicture(const QImage& picture) {
    m_picture = picture;
    m_picture.setDevicePixelRatio(1);
    setSceneRect(QRectF(m_picture.rect()));
    update();
    emit pictureResized(m_picture.size());
}

void AnnotationScene::renumber() {
    std::vector<MarkItem*> numbers;
    for (MarkItem* item : markItems()) {
        if (item->sceneMark().kind == MarkKind::Number) {
            numbers.push_back(item);
        }
    }
    std::sort(numbers.begin(), numbers.end(),
              [](const MarkItem* a, const MarkItem* b) { return a->serial() < b->serial(); });
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        Mark mark = numbers[i]->sceneMark();
        if (mark.number != static_cast<int>(i) + 1) {
            mark.number = static_cast<int>(i) + 1;
            numbers[i]->setSceneMark(mark);
        }
    }
}

const QImage& AnnotationScene::hiddenPixelsOf(const MarkItem& item) {
    std::vector<MarkItem*> hiding;
    std::vector<Mark> marks;
    std::vector<int> serials;
    for (MarkItem* mark : markItems()) {
        const Mark record = mark->sceneMark();
        if (hidesPicture(record.kind)) {
            hiding.push_back(mark);
            marks.push_back(record);
            serials.push_back(mark->serial());
        }
    }
    if (marks != m_hiddenMarks || serials != m_hiddenSerials || m_picture.cacheKey() != m_hiddenPicture) {
        const std::vector<QImage> pixels = hiddenAreas(m_picture, marks);
        m_hidden.clear();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            m_hidden[serials[i]] = pixels[i];
        }
        m_hiddenMarks = std::move(marks);
        m_hiddenSerials = std::move(serials);
        m_hiddenPicture = m_picture.cacheKey();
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
    const QRect shown = exposed.intersected(m_picture.rect());
    // Grey only where the picture is not: a 4K picture covers most of a view.
    for (const QRect& around : QRegion(exposed).subtracted(QRegion(shown))) {
        painter->fillRect(around, QColor(128, 128, 128));
    }
    if (!shown.isEmpty()) {
        // Pixel for pixel: never smoothed, whatever the view's scale.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(shown, m_picture, shown);
    }
}

Mark AnnotationScene::newMark(QPointF from, QPointF to) const {
    Mark mark;
    mark.kind = kindOf(m_tool).value_or(MarkKind::Rectangle);
    mark.colour = m_style.colour;
    mark.width = m_style.width;
    mark.filled = m_style.filled;
    mark.fontFamily = m_style.fontFamily;
    mark.fontSize = m_style.fontSize;
    mark.backdrop = m_style.backdrop;
    const QRectF box = QRectF(from, to).normalized();
    switch (mark.kind) {
        case MarkKind::Line:
        case MarkKind::Arrow:
            mark.line = QLineF(from, to);
            mark.box = box;
            break;
        case MarkKind::Pen:
        case MarkKind::Highlighter:
            mark.points = {from};
            break;
        case MarkKind::Pixelate:
        case MarkKind::SolidBox:
        case MarkKind::Blur:
            // Whole picture pixels: a hidden pixel is hidden entirely.
            mark.box = QRectF(box.toAlignedRect());
            break;
        case MarkKind::Number: {
            const double diameter = numberDiameter(m_style.width);
            mark.box = QRectF(to.x() - diameter / 2, to.y() - diameter / 2, diameter, diameter);
            break;
        }
        case MarkKind::Text:
            mark.box = QRectF(to, QSizeF(1, 1));
            break;
        case MarkKind::Rectangle:
        case MarkKind::Ellipse:
            mark.box = box;
            break;
    }
    return mark;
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
    if (m_tool == EditorTool::Text || m_tool == EditorTool::Number) {
        return;
    }
    m_drawn = makeItem(newMark(at, at));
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
    if (mark.kind == MarkKind::Pen || mark.kind == MarkKind::Highlighter) {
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
    MarkItem* item = m_drawn;
    m_drawn = nullptr;
    if (item == nullptr) {
        return;
    }
    const Mark mark = item->sceneMark();
    const QRectF frame = markFrame(mark);
    const bool stroke = mark.kind == MarkKind::Pen || mark.kind == MarkKind::Highlighter;
    // A click without a drag draws no shape (a pen's dot is a mark).
    if (!stroke && frame.width() < 2 && frame.height() < 2) {
        delete item;
        return;
    }
    record(new PlaceMarks(*this, {item}, PlaceMarks::Way::Add, QStringLiteral("添加标注")));
}

void AnnotationScene::finishMoving() {
    std::vector<MarkItem*> items;
    std::vector<QPointF> from;
    std::vector<QPointF> to;
    for (const auto& [serial, pos] : m_pressPositions) {
        if (MarkItem* item = markInScene(serial); item != nullptr && item->pos() != pos) {
            items.push_back(item);
            from.push_back(pos);
            to.push_back(item->pos());
        }
    }
    m_pressPositions.clear();
    if (!items.empty()) {
        record(new MoveMarks(items, from, to));
    }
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
            m_beforeResize = item->sceneMark();
            event->accept();
            return;
        }
    }
    QGraphicsScene::mousePressEvent(event);
    m_pressPositions.clear();
    for (MarkItem* item : selectedMarks()) {
        m_pressPositions[item->serial()] = item->pos();
    }
}

void AnnotationScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (m_ignoreUntilRelease) {
        event->accept();
        return;
    }
    if (m_resized) {
        if (MarkItem* item = markInScene(*m_resized)) {
            item->setSceneMark(item->withHandleAt(m_beforeResize, m_handle, event->scenePos()));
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
        MarkItem* item = markInScene(*m_resized);
        m_resized.reset();
        if (item == nullptr) {
            return;
        }
        const Mark after = item->sceneMark();
        if (!(after == m_beforeResize)) {
            record(new ChangeMarks(*this, {item}, {m_beforeResize}, {after}, QStringLiteral("调整大小")));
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
                if (mark->sceneMark().kind == MarkKind::Text) {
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
