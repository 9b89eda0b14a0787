#pragma once

#include "capture/capture_host.h"
#include "common/program_state.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <deque>
#include <memory>

class QAction;
class QFrame;
class QScrollBar;
class QTimer;
class QToolBar;

namespace pixvane {

class Dialogs;
class DrawingBoard;
class GlobalHotkeys;
class PictureBox;
class ScreenCapture;
class ScreenGrabber;

// What the main window needs from the process around it.
struct AppContext {
    QString programDir;  // no trailing separator
    Dialogs* dialogs = nullptr;
};

// The only window shown at start: menu bar, toolbar, and a viewer that shows
// the current picture pixel for pixel and scrolls it with two bars.
class MainWindow : public QMainWindow, public CaptureHost {
    Q_OBJECT
  public:
    static constexpr int kClientHeight = 545;
    static constexpr int kToolbarPositions = 16;

    MainWindow(AppContext context, ProgramState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Places the viewer's controls for the current client size and returns the
    // view to the picture's top-left corner.
    void LayoutMainWindow();
    // Scroll maxima from the board and picture-box sizes: size - viewport + 3.
    void UpdateScrollRanges() override;
    void ClearPicture();
    void ExitProgram();
    // The toolbar's click handler; positions outside 0..15 do nothing.
    void onToolbarClick(int position);
    void saveFromToolbar();
    void savePicture();
    // The hotkey handler: runs the action registered under `identifier`.
    // A hotkey that comes while a capture is waiting runs after it.
    void onHotkey(int identifier);
    // Ends a running recording; does nothing otherwise.
    void StopRecording();

    // The scroll maxima as computed; the bars show a negative maximum as 0.
    int horizontalMaximum() const { return m_horizontalMaximum; }
    int verticalMaximum() const { return m_verticalMaximum; }
    void resetScrollPositions() override;
    // Resizes the window so that its client area (below the menu bar) has this size.
    void setClientSize(QSize size);

    DrawingBoard& board() const { return *m_board; }
    QWidget& pictureBox() const;
    QAction* toolbarAction(int position) const;
    const AppContext& context() const { return m_context; }
    ProgramState& state() const { return m_state; }
    ScreenCapture& capture() const { return *m_capture; }

    // CaptureHost
    QWidget& hostWindow() override { return *this; }
    DrawingBoard& viewerBoard() override { return *m_board; }
    QString programDirectory() const override { return m_context.programDir; }
    ProgramState& programState() override { return m_state; }

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createMenus();
    void createToolbar();
    void createViewer(QWidget* client);
    void fixClientHeight();
    void ensureWorkingFolders();
    void onHorizontalScroll(int position);
    void onVerticalScroll(int position);
    // Steps shared by the exit command and closing the window; run once.
    void releaseBeforeExit();
    void registerHotkeys();

    AppContext m_context;
    ProgramState& m_state;
    QWidget* m_client = nullptr;
    QToolBar* m_toolbar = nullptr;          // 工具条1
    QFrame* m_strip = nullptr;              // 外形框1
    PictureBox* m_pictureBox = nullptr;     // 图片框1
    DrawingBoard* m_board = nullptr;        // 画板1
    QScrollBar* m_verticalBar = nullptr;    // 纵向滚动条1
    QScrollBar* m_horizontalBar = nullptr;  // 横向滚动条1
    QTimer* m_blinkTimer = nullptr;         // 时钟1
    std::array<QAction*, kToolbarPositions> m_toolbarActions{};
    std::unique_ptr<ScreenGrabber> m_grabber;
    std::unique_ptr<ScreenCapture> m_capture;
    GlobalHotkeys* m_hotkeys = nullptr;
    std::deque<int> m_pendingHotkeys;
    int m_horizontalMaximum = 0;
    int m_verticalMaximum = 0;
    bool m_released = false;
    bool m_shownOnce = false;
};

}  // namespace pixvane
