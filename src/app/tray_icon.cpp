#include "app/tray_icon.h"

#include "app/artwork.h"
#include "app/recording_control.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace pixvane {

namespace {

// The tray says what the window's menus say for the same command.
QString menuText(Command command) {
    for (const MenuTable& table : menuTable()) {
        for (int i = 0; i < table.count; ++i) {
            const MenuItem& item = table.items[static_cast<std::size_t>(i)];
            if (item.text != nullptr && item.command == command) {
                return QString::fromUtf8(item.text);
            }
        }
    }
    return {};
}

}  // namespace

TrayIcon::TrayIcon(QWidget& window, RecordingControl& recording, const DesktopAbilities& abilities,
                   std::function<void(Command)> run, std::function<void()> showWindow)
    : QObject(&window), m_recording(recording), m_run(std::move(run)), m_showWindow(std::move(showWindow)) {
    m_menu = new QMenu(&window);
    m_menu->setObjectName(QStringLiteral("托盘菜单"));
    addCommand(menuText(Command::CaptureFullScreen), Command::CaptureFullScreen);
    if (abilities.window != DesktopAbilities::WindowCapture::None) {
        addCommand(menuText(Command::CaptureActiveWindow), Command::CaptureActiveWindow);
    }
    // Frozen once the tray's menu has gone from the screen.
    addCommand(menuText(Command::BeginRegionCaptureFromMenu), Command::BeginRegionCaptureFromMenu);
    m_menu->addSeparator();
    m_start = addCommand(menuText(Command::StartRecording), Command::StartRecording);
    // The hotkey page's name for it: the window's menus have no stop.
    m_stop = addCommand(QStringLiteral("终止录象"), Command::StopRecording);
    m_menu->addSeparator();
    QAction* show = m_menu->addAction(QStringLiteral("显示主窗口"));
    show->setObjectName(show->text());
    connect(show, &QAction::triggered, this, &TrayIcon::activate);
    m_menu->addSeparator();
    addCommand(menuText(Command::ExitProgram), Command::ExitProgram);

    m_icon = new QSystemTrayIcon(this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            activate();
        } else if (reason == QSystemTrayIcon::Context && !m_menu->isVisible()) {
            // Asked by a bar that draws no menus; the X11 tray's own click
            // has shown it already.
            m_menu->popup(QCursor::pos());
        }
    });
    // The theme's icon, and the tray's answer on the bus, take time that the
    // window's first appearance should not wait for.
    QTimer::singleShot(0, this, [this] {
        m_programIcon = programIcon();
        m_recordingIcon = recordingIcon();
        connect(&m_recording, &RecordingControl::stateChanged, this, &TrayIcon::follow);
        follow();
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            m_icon->show();
        }
    });
}

bool TrayIcon::isShown() const { return m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

QAction* TrayIcon::addCommand(const QString& text, Command command) {
    QAction* action = m_menu->addAction(text);
    action->setObjectName(text);
    connect(action, &QAction::triggered, this, [this, command] { m_run(command); });
    return action;
}

void TrayIcon::activate() {
    m_recording.StopRecording();
    m_showWindow();
}

void TrayIcon::follow() {
    const bool recording = m_recording.isRecording();
    m_start->setEnabled(!recording);
    m_stop->setEnabled(recording);
    const bool recordingIcon = m_recording.isShowingRecordingIcon();
    if (m_icon->icon().isNull() || recordingIcon != m_showingRecordingIcon) {
        m_showingRecordingIcon = recordingIcon;
        m_icon->setIcon(recordingIcon ? m_recordingIcon : m_programIcon);
    }
    m_icon->setToolTip(recording ? QStringLiteral("Pixvane：正在录象") : QStringLiteral("Pixvane"));
}

}  // namespace pixvane
