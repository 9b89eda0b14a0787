#pragma once

#include <QAbstractButton>

namespace pixvane {

// The panel's close button: a small cross drawn here rather than taken from
// the style, so it looks the same under every theme.
class CloseButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit CloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool m_hovered = false;
};

}  // namespace pixvane
