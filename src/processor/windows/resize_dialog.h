#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace pixvane {

class Dialogs;
class ProcessorWindow;

// New width and height for the processor's picture, coupled through the
// aspect ratio while "保持外观比例" is checked; OK scales the picture as one
// undoable edit.
class ResizeDialog : public QDialog {
    Q_OBJECT
  public:
    ResizeDialog(ProcessorWindow& processor, Dialogs& dialogs);

    QLineEdit& widthBox() const { return *m_width; }
    QLineEdit& heightBox() const { return *m_height; }
    QLineEdit& ratioBox() const { return *m_ratio; }
    QCheckBox& keepRatio() const { return *m_keepRatio; }
    float ratio() const { return m_resizeRatio; }
    bool widthBoxActive() const { return m_widthBoxActive; }
    bool heightBoxActive() const { return m_heightBoxActive; }

    // OK: scales the picture, or says why the sizes cannot be used and stays
    // open.
    void applyToPicture();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onWidthChanged();
    void onHeightChanged();
    void onRatioChanged();

    ProcessorWindow& m_processor;
    Dialogs& m_dialogs;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QLineEdit* m_ratio = nullptr;
    QCheckBox* m_keepRatio = nullptr;
    float m_resizeRatio = 0;         // g_resizeRatio
    bool m_widthBoxActive = false;   // g_widthBoxActive
    bool m_heightBoxActive = false;  // g_heightBoxActive
};

}  // namespace pixvane
