#pragma once

// InfoPanel: the information panel `图片框1` that floats over the player's
// picture: the title, by which the user drags the panel about the window,
// the close button, the file name, the total and the current time and the
// progress. The window puts it back into its lower right corner whenever
// the window changes size.

#include <QFrame>
#include <QPoint>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace pixvane {

class InfoPanel : public QFrame {
    Q_OBJECT
  public:
    // `window` is required: the panel is dragged and placed within it.
    explicit InfoPanel(QWidget* window);

    // After "文件名：".
    void setFileName(const QString& shownName);
    // The recording's length in whole seconds: the total time and the end of
    // the progress bar.
    void setTotal(std::int32_t seconds);
    // How far the playback is, in whole seconds.
    void setCurrent(std::int32_t seconds);
    void placeInCorner();

  signals:
    void closeClicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* m_title = nullptr;
    QLabel* m_file = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_current = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;  // from the panel's corner to the mouse, window coordinates
};

}  // namespace pixvane
