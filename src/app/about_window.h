#pragma once

#include "app/artwork.h"

#include <QDialog>

class QLabel;

namespace pixvane {

// The product name and the usage notes. A left click on the notes closes it,
// the moment the button goes down; the name strip ignores clicks.
class AboutWindow : public QDialog {
    Q_OBJECT
  public:
    // `keys`: the hotkeys in use, which the notes name.
    explicit AboutWindow(const AboutKeys& keys, QWidget* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* m_nameStrip = nullptr;  // 标签1
    QLabel* m_notes = nullptr;      // 图片框1
};

// Opens AboutWindow modally, without an owner window, and destroys it when it closes.
void showAboutWindow(const AboutKeys& keys);

}  // namespace pixvane
