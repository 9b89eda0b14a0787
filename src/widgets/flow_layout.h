#pragma once

#include <QLayout>
#include <QList>

namespace pixvane {

// Lays its items out in rows, left to right, starting a new row where the
// next item would not fit: every control stays on screen at any width and
// scale, where a toolbar would hide some (its overflow menu takes actions,
// not every widget). Rows are as tall as their tallest item, items centred
// in them.
class FlowLayout : public QLayout {
  public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 2);
    ~FlowLayout() override;
    FlowLayout(const FlowLayout&) = delete;
    FlowLayout& operator=(const FlowLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    // One row: what the items want side by side.
    QSize sizeHint() const override;
    // The widest item: narrower, something would be cut.
    QSize minimumSize() const override;

  private:
    // Places the items in `rect` (only measures unless `place`); the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
};

}  // namespace pixvane
