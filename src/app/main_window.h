#pragma once

#include "app/commands.h"
#include "capture/capture_host.h"
#include "options/options_dialog.h"
#include "platform/picture_viewer.h"
#include "platform/screen_source.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <memory>

class QAction;
class QFrame;
class QTimer;
class QToolBar;

namespace pixvane {

class Dialogs;
class DrawingBoard;
class HotkeyDispatcher;
class HotkeySource;
class Notifier;
class ProcessLauncher;
class RecordingControl;
class ScreenCapture;

// What the main window needs from the process around it: the real desktop
// services in the program, fakes in the widget tests.
struct AppContext {
    ProgramPlaces places;
    Dialogs* dialogs = nullptr;
    ScreenSourceFactory screens;
    HotkeySource* hotkeys = nullptr;
    Notifier* notifier = nullptr;
    ProcessLauncher* launcher = nullptr;
};

// The only window shown at start: menu bar, toolbar, and a viewer that shows
// the current picture pixel for pixel and scrolls it with two bars.
class MainWindow : public QMainWindow, public CaptureHost {
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 784;  // at least; a large font may widen it
    static constexpr int kClientHeight = 545;
    explicit MainWindow(AppContext context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Places the viewer's controls for the current client size and returns the
    // view to the picture's top-left corner.
    void LayoutMainWindow();
    // Scroll maxima from the board and picture-box sizes: size - viewport + 3.
    void UpdateScrollRanges() override;
    void resetScrollPositions() override;
    // Carries out a command of the menus, the toolbar or the hotkeys. A
    // command that is not available does nothing.
    void run(Command command);
    void ClearPicture();
    void ExitProgram();
    // The toolbar's click handler; positions outside 0..15 and separators do nothing.
    void onToolbarClick(int position);
    void saveFromToolbar();
    // SavePicture with the picture in the viewer.
    void saveShownPicture();
    // Opens the picture processor modally on a copy of the picture.
    void openProcessor();
    // Ctrl+C: the picture to the clipboard; the empty viewer says there is none.
    void copyPicture();
    void openOptions(OptionsPage page);

    // The scroll maxima as computed; the bars show a negative maximum as 0.
    int horizontalMaximum() const { return m_viewer->horizontalMaximum(); }
    int verticalMaximum() const { return m_viewer->verticalMaximum(); }
    // Resizes the window so that its client area (below the menu bar) has this size.
    void setClientSize(QSize size);

    DrawingBoard& board() const { return m_viewer->board(); }
    QWidget& pictureBox() const { return *m_viewer; }
    QAction* toolbarAction(int position) const;
    const AppContext& context() const { return m_context; }
    ScreenCapture& capture() const { return *m_capture; }
    HotkeyDispatcher& hotkeys() const { return *m_hotkeys; }
    RecordingControl& recording() const { return *m_recording; }

    // CaptureHost
    QWidget& hostWindow() override { return *this; }
    DrawingBoard& viewerBoard() override { return board(); }
    const ProgramPlaces& places() const override { return m_context.places; }
    Dialogs& dialogs() override { return *m_context.dialogs; }
    Notifier& notifier() override { return *m_context.notifier; }

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createMenus();
    void createToolbar();
    void createViewer();
    // Returns the client width the toolbar needs.
    int fitToolbarToFont();
    void fixClientHeight();
    void ensureWorkingFolders();
    void reportUnavailableHotkeys();
    // What the about window names: the keys as the user chose them.
    AboutKeys hotkeysInUse() const;
    // Steps shared by the exit command and closing the window; run once.
    void releaseBeforeExit();

    AppContext m_context;
    QWidget* m_client = nullptr;
    QToolBar* m_toolbar = nullptr;      // 工具条1
    QFrame* m_strip = nullptr;          // 外形框1
    PictureViewer* m_viewer = nullptr;  // 图片框1
    std::array<QAction*, kToolbarPositions> m_toolbarActions{};
    std::unique_ptr<ScreenSource> m_screen;
    std::unique_ptr<ScreenCapture> m_capture;
    HotkeyDispatcher* m_hotkeys = nullptr;
    RecordingControl* m_recording = nullptr;
    bool m_released = false;
    bool m_shownOnce = false;
};

}  // namespace pixvane
