/*
 * Lays a widget's items out in left-to-right rows that wrap at the layout's width. Qt measures
 * through heightForWidth and places through setGeometry, and both run arrange: it groups the
 * visible items into rows, then walks the rows from top to bottom.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace pixvane {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // Deletes every item the layout still holds; takeAt(0) returns nullptr once the list is empty,
    // which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize FlowLayout::sizeHint() const {
    QSize size(0, 0);
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        size.setWidth(size.width() + hint.width() + (size.width() > 0 ? spacing() : 0));
        size.setHeight(std::max(size.height(), hint.height()));
    }
    const QMargins margins = contentsMargins();
    return size.grownBy(margins);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            // Also grown to each item's size hint, because arrange always places items at their
            // hint size.
            size = size.expandedTo(item->minimumSize()).expandedTo(item->sizeHint());
        }
    }
    return size.grownBy(contentsMargins());
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    // Rows first, so that each row's items can be centred on its height.
    struct Row {
        int first = 0;
        int end = 0;
        int height = 0;
    };
    QList<Row> rows;
    Row row;
    int x = area.x();
    for (int i = 0; i < m_items.size(); ++i) {
        const QLayoutItem* item = m_items.at(i);
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // An item starts a new row only if the row already holds something and the item would pass
        // the right edge, so an item wider than the area stays alone on its row. With width 100
        // and spacing 2, items 60 and 40 wrap, since 62 + 40 = 102.
        if (x > area.x() && x + hint.width() > area.x() + area.width()) {
            row.end = i;
            rows.append(row);
            row = Row{i, i, 0};
            x = area.x();
        }
        x += hint.width() + gap;
        row.height = std::max(row.height, hint.height());
    }
    row.end = static_cast<int>(m_items.size());
    // A last row that holds no visible item, or only zero-high ones, has height 0 and is dropped.
    if (row.height > 0) {
        rows.append(row);
    }
    int y = area.y();
    for (const Row& each : rows) {
        int left = area.x();
        for (int i = each.first; i < each.end; ++i) {
            QLayoutItem* item = m_items.at(i);
            if (item->isEmpty()) {
                continue;
            }
            const QSize hint = item->sizeHint();
            if (place) {
                item->setGeometry(QRect(QPoint(left, y + (each.height - hint.height()) / 2), hint));
            }
            left += hint.width() + gap;
        }
        y += each.height + gap;
    }
    // The spacing after the last row is taken back: rows 20 and 30 high with spacing 2 end at y
    // 54, so the height used is 52.
    const int used = rows.isEmpty() ? 0 : y - gap - area.y();
    const QMargins margins = contentsMargins();
    return used + margins.top() + margins.bottom();
}

}  // namespace pixvane
