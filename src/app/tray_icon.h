#pragma once

#include "app/commands.h"
#include "platform/desktop_abilities.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace pixvane {

class RecordingControl;

// Pixvane's icon in the desktop's tray, where it has one: the one sign of a
// recording on a desktop that shows no window icons, blinking as the
// window's icon does, and a menu for the captures, the recording, the
// window and the exit. It decides nothing: every item is the window's
// command.
class TrayIcon : public QObject {
    Q_OBJECT
  public:
    // `run` carries out a command of the window; `showWindow` brings the
    // window forward.
    TrayIcon(QWidget& window, RecordingControl& recording, const DesktopAbilities& abilities,
             std::function<void(Command)> run, std::function<void()> showWindow);

    // The icon is in the desktop's tray (from the first turn of the event
    // loop on).
    bool isShown() const;
    // The recording icon shows in the tray.
    bool isShowingRecordingIcon() const { return m_showingRecordingIcon; }
    QMenu& menu() const { return *m_menu; }
    const QSystemTrayIcon& icon() const { return *m_icon; }
    // What a click on the icon does: the window comes forward; while a
    // recording runs, that ends it, as bringing the window back does.
    void activate();

  private:
    QAction* addCommand(const QString& text, Command command);
    void follow();

    RecordingControl& m_recording;
    std::function<void(Command)> m_run;
    std::function<void()> m_showWindow;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_start = nullptr;
    QAction* m_stop = nullptr;
    QIcon m_programIcon;
    QIcon m_recordingIcon;
    bool m_showingRecordingIcon = false;
};

}  // namespace pixvane
