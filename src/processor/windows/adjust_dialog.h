#pragma once

#include "processor/windows/picture_edit.h"

#include <QDialog>
#include <QImage>

#include <array>

class QLabel;
class QSlider;
class QTabWidget;
class QToolButton;

namespace pixvane {

class DrawingBoard;

// One adjustment of the processor's picture, previewed before it is applied:
// the after-preview (画板2, left) and the before-preview (画板1, right) show a
// reduced copy; every slider move or button press updates the after-preview
// from the unchanged before-preview. OK hands back the current page as an
// edit, which the processor applies at full size as one undoable edit.
class AdjustDialog : public QDialog {
    Q_OBJECT
  public:
    AdjustDialog(const QImage& picture, AdjustMode mode, QWidget* parent);

    DrawingBoard& afterPreview() const { return *m_after; }
    DrawingBoard& beforePreview() const { return *m_before; }
    QTabWidget& pages() const { return *m_pages; }
    bool flipHorizontalPending() const { return m_flipHorizontalPending; }
    bool flipVerticalPending() const { return m_flipVerticalPending; }
    int rotationAngle() const { return m_rotationAngle; }

    // What OK applies: the current page as it is set.
    PictureEdit edit() const;

  private:
    struct SliderPage {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };
    void createPreviews();
    void createPages();
    QWidget* createSliderPage(AdjustMode mode, const char* group, const char* caption, const char* slider,
                              const char* label);
    QWidget* createButtonPage(const char* group, const char* caption, const char* left, const char* right,
                              const char* labelName, const char* text, bool rotate);
    void LayOutPreviews();
    void previewWholePicture();
    void onSliderMoved(AdjustMode mode, int position);
    void FlipPreviewHorizontally();
    void FlipPreviewVertically();
    void rotatePreview(bool clockwise);
    int sliderOffset(AdjustMode mode) const;

    QImage m_picture;
    QTabWidget* m_pages = nullptr;
    DrawingBoard* m_after = nullptr;
    DrawingBoard* m_before = nullptr;
    std::array<SliderPage, 8> m_sliders{};
    bool m_flipHorizontalPending = false;  // g_flipHorizontalPending
    bool m_flipVerticalPending = false;    // g_flipVerticalPending
    int m_rotationAngle = 0;               // g_rotationAngle
};

}  // namespace pixvane
