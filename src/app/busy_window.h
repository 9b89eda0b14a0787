#pragma once

#include <QWidget>

class QLabel;

namespace pixvane {

// Shown while a stopped recording's file is being finished: a small window
// without caption text and one line saying so.
class BusyWindow : public QWidget {
    Q_OBJECT
  public:
    explicit BusyWindow(QWidget* owner = nullptr);

  private:
    QLabel* m_text = nullptr;  // 标签1
};

}  // namespace pixvane
