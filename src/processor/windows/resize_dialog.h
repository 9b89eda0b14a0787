#pragma once

#include "processor/windows/picture_edit.h"

#include <QDialog>
#include <QSize>

class QCheckBox;
class QLineEdit;

namespace pixvane {

class Dialogs;

// New width and height for the processor's picture, coupled through the
// aspect ratio while "保持外观比例" is checked; OK hands back the new size as
// an edit, which the processor applies as one undoable edit.
class ResizeDialog : public QDialog {
    Q_OBJECT
  public:
    // `pictureSize`: the picture's size now.
    ResizeDialog(QSize pictureSize, Dialogs& dialogs, QWidget* parent = nullptr);

    QLineEdit& widthBox() const { return *m_width; }
    QLineEdit& heightBox() const { return *m_height; }
    QLineEdit& ratioBox() const { return *m_ratio; }
    QCheckBox& keepRatio() const { return *m_keepRatio; }
    float ratio() const { return m_resizeRatio; }
    bool widthBoxActive() const { return m_widthBoxActive; }
    bool heightBoxActive() const { return m_heightBoxActive; }

    // OK: accepts the sizes, or says why they cannot be used and stays open.
    void acceptSizes();
    // What OK accepted: the picture scaled to the new size.
    PictureEdit edit() const { return m_edit; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onWidthChanged();
    void onHeightChanged();
    void onRatioChanged();

    Dialogs& m_dialogs;
    PictureEdit m_edit;
    // In the group box "新尺寸" (分组框1).
    QLineEdit* m_width = nullptr;      // 编辑框1
    QLineEdit* m_height = nullptr;     // 编辑框2
    QCheckBox* m_keepRatio = nullptr;  // 选择框1
    QLineEdit* m_ratio = nullptr;      // 编辑框3

    float m_resizeRatio = 0;         // g_resizeRatio
    bool m_widthBoxActive = false;   // g_widthBoxActive
    bool m_heightBoxActive = false;  // g_heightBoxActive
};

}  // namespace pixvane
