#pragma once

#include "app/capture_request.h"
#include "app/commands.h"
#include "capture/capture_host.h"
#include "capture/screen_capture.h"
#include "options/options_dialog.h"
#include "platform/app_context.h"
#include "platform/screen_source.h"
#include "widgets/picture_viewer.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QTimer;
class QToolBar;

namespace pixvane {

class CaptureQueue;
class CommandRunner;
class CurrentPicture;
class EditorWindow;
class Dialogs;
class DrawingBoard;
class HotkeyDispatcher;
class HotkeySource;
class Notifier;
class PictureDelivery;
class ProcessLauncher;
class RecordingControl;
class ScreenCapture;
class TrayIcon;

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
    void UpdateScrollRanges();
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
    // Opens the annotation editor on the picture; "完成" makes the marked
    // picture the current one.
    void annotatePicture();
    // Ctrl+C: the picture to the clipboard; the empty viewer says there is none.
    void copyPicture();
    void openOptions(OptionsPage page);

    // The scroll maxima as computed; the bars show a negative maximum as 0.
    int horizontalMaximum() const { return m_viewer->horizontalMaximum(); }
    int verticalMaximum() const { return m_viewer->verticalMaximum(); }
    void resetScrollPositions();
    // Resizes the window so that its client area (below the menu bar) has this size.
    void setClientSize(QSize size);

    DrawingBoard& board() const { return m_viewer->board(); }
    // What the viewer shows; copy, save, the processor and the editor take it.
    CurrentPicture& picture() const { return *m_picture; }
    QWidget& pictureBox() const { return *m_viewer; }
    QAction* toolbarAction(int position) const;
    const AppContext& context() const { return m_context; }
    ScreenCapture& capture() const { return *m_capture; }
    HotkeyDispatcher& hotkeys() const { return *m_hotkeys; }
    RecordingControl& recording() const { return *m_recording; }
    TrayIcon& tray() const { return *m_tray; }
    // Into the viewer from its top-left corner, the scroll bars at 0.
    void showCapturedPicture(const QImage& picture);
    // The commands from the command line, carried out here.
    CommandRunner& commands() const { return *m_commands; }

    // CaptureHost
    bool stepAside() override;
    void comeBack() override;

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
    // What the user binds in the desktop for each hotkey operation it can
    // carry out, where the desktop lets no program take keys.
    HotkeyBinding::DesktopCommands desktopCommands() const;
    // Where those go, for the user.
    static QString bindingPlaceText(BindingPlace place);
    // What the about window names: the keys as the user chose them.
    AboutKeys hotkeysInUse() const;
    // A capture of the keys, the menu or the toolbar, its picture going
    // where the options say.
    void takeCapture(CaptureArea area, CaptureAsker asker);
    // What the user did not get from a capture they asked for here.
    void tellCaptureOutcome(const CaptureOutcome& outcome);
    // The window in its normal state, in front, with the focus.
    void bringBack();
    // Shows the window hidden a moment ago, as the user left it.
    void showAgain();
    // Steps shared by the exit command and closing the window; run once.
    void releaseBeforeExit();

    AppContext m_context;
    QWidget* m_client = nullptr;
    QToolBar* m_toolbar = nullptr;      // 工具条1
    QFrame* m_strip = nullptr;          // 外形框1
    PictureViewer* m_viewer = nullptr;  // 图片框1
    CurrentPicture* m_picture = nullptr;
    std::array<QAction*, kToolbarPositions> m_toolbarActions{};
    std::unique_ptr<ScreenSource> m_screen;
    // Moved off the screen by the desktop for a picture, not hidden.
    bool m_movedAway = false;
    std::unique_ptr<ScreenCapture> m_capture;
    std::unique_ptr<PictureDelivery> m_delivery;
    // Gone before the capture and the delivery it uses.
    std::unique_ptr<CaptureQueue> m_captures;
    HotkeyDispatcher* m_hotkeys = nullptr;
    RecordingControl* m_recording = nullptr;
    TrayIcon* m_tray = nullptr;
    CommandRunner* m_commands = nullptr;
    EditorWindow* m_editor = nullptr;
    bool m_released = false;
    bool m_shownOnce = false;
};

}  // namespace pixvane
