#include "app/main_window.h"

#include "app/about_window.h"
#include "app/artwork.h"
#include "app/capture_queue.h"
#include "app/command_runner.h"
#include "app/current_picture.h"
#include "app/hotkey_dispatcher.h"
#include "app/picture_delivery.h"
#include "app/recording_control.h"
#include "app/tray_icon.h"
#include "capture/screen_capture.h"
#include "editor/editor_window.h"
#include "files/picture_saver.h"
#include "options/options_dialog.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/hotkey_source.h"
#include "platform/notifier.h"
#include "processor/windows/processor_window.h"
#include "recording/playback/play_recording.h"
#include "settings/config/capture_settings.h"
#include "settings/config/desktop_bindings.h"
#include "settings/config/hotkey_settings.h"
#include "settings/config/save_settings.h"
#include "widgets/drawing_board.h"
#include "widgets/picture_viewer.h"
#include "widgets/toolbar_builder.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace pixvane {

namespace {
// Pixels a wheel notch or an arrow click scrolls the picture.
constexpr int kScrollStep = 40;
}  // namespace

MainWindow::MainWindow(AppContext context, QWidget* parent)
    : QMainWindow(parent), m_context(std::move(context)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Pixvanev1.0  作者：Pixvane 开发组"));
    // Looked up in the icon theme, which takes longer than anything else at
    // start: given once the window is on the screen.
    QTimer::singleShot(0, this, [this] { setWindowIcon(programIcon()); });

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    createMenus();
    createToolbar();
    createViewer();
    const int clientWidth = fitToolbarToFont();

    // Designed at (50, 50) with a 784-pixel-wide client area: of the monitor
    // the pointer is on, where the user is looking.
    const QScreen* monitor = QGuiApplication::screenAt(QCursor::pos());
    move((monitor != nullptr ? monitor->geometry().topLeft() : QPoint(0, 0)) + QPoint(50, 50));
    resize(clientWidth, 570);
    setClientSize(QSize(clientWidth, kClientHeight));
    m_client->installEventFilter(this);

    m_screen = m_context.screens();
    m_capture = std::make_unique<ScreenCapture>(*this, *m_screen, *m_context.hotkeys, m_context.places);
    connect(m_capture.get(), &ScreenCapture::regionCaptureStarted, this, &MainWindow::resetScrollPositions);
    PictureOutlets outlets{[this](const QImage& picture, bool bringForward) {
                               showCapturedPicture(picture);
                               if (bringForward) {
                                   bringBack();
                               }
                           },
                           [this](const QImage& picture) { m_context.clipboard->putPicture(picture); }};
    m_delivery = std::make_unique<PictureDelivery>(m_context.places, *m_context.dialogs, *m_context.clipboard,
                                                   std::move(outlets));
    m_captures = std::make_unique<CaptureQueue>(*m_capture, *m_delivery);
    m_commands = new CommandRunner(m_context.places, *m_captures, *m_context.launcher, this);

    ensureWorkingFolders();
    m_recording = new RecordingControl(*this, *m_context.dialogs, m_context.places, m_context.screens);
    m_commands->setRecording(m_recording);
    m_tray = new TrayIcon(
        *this, *m_recording, m_context.abilities, [this](Command command) { run(command); },
        [this] { bringBack(); });
    // Reached from the tray, the window can leave the screen for a recording
    // even where the desktop does not minimise windows.
    m_recording->setTrayShown([this] { return m_tray->isShown(); });
    m_hotkeys = new HotkeyDispatcher(
        *m_context.hotkeys, [this](Command command) { run(command); }, [this] { return m_capture->isBusy(); },
        this);
    m_hotkeys->registerAll(readHotkeys(m_context.places));
    // Said once the desktop has said whether it takes keys at all: it may
    // still be starting, and the window does not wait for it.
    if (m_context.hotkeys->systemKeysKnown()) {
        reportUnavailableHotkeys();
    } else {
        connect(m_context.hotkeys, &HotkeySource::systemKeysSettled, this,
                &MainWindow::reportUnavailableHotkeys, Qt::SingleShotConnection);
    }
    LayoutMainWindow();
}

MainWindow::~MainWindow() { releaseBeforeExit(); }

void MainWindow::run(Command command) {
    switch (command) {
        case Command::PlayRecording:
            PlayRecording(*m_context.dialogs, this, m_context.places, RecordingsFolder::Ensure,
                          *m_context.launcher);
            break;
        case Command::PlayRecordingFromToolbar:
            PlayRecording(*m_context.dialogs, this, m_context.places, RecordingsFolder::AsItIs,
                          *m_context.launcher);
            break;
        case Command::CaptureFullScreen:
            takeCapture(CaptureArea::Full, CaptureAsker::Keys);
            break;
        case Command::CaptureActiveWindow:
            takeCapture(CaptureArea::Window, CaptureAsker::Keys);
            break;
        case Command::CaptureWindowBehind:
            if (m_context.abilities.window != DesktopAbilities::WindowCapture::Active) {
                // The user picks the window in the desktop's dialog, or the
                // desktop offers none: stepping out of the way would only
                // rearrange a tiling desktop.
                takeCapture(CaptureArea::Window, CaptureAsker::Keys);
                break;
            }
            // Minimised, the window behind this one is the active one.
            setWindowState(windowState() | Qt::WindowMinimized);
            takeCapture(CaptureArea::Window, CaptureAsker::Keys);
            setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
            show();
            break;
        case Command::BeginRegionCapture:
            takeCapture(CaptureArea::Region, CaptureAsker::Keys);
            break;
        case Command::BeginRegionCaptureFromMenu:
            takeCapture(CaptureArea::Region, CaptureAsker::Menu);
            break;
        case Command::StartRecording:
            m_recording->StartRecording();
            break;
        case Command::StopRecording:
            m_recording->StopRecording();
            break;
        case Command::SavePicture:
            saveShownPicture();
            break;
        case Command::SavePictureFromToolbar:
            saveFromToolbar();
            break;
        case Command::ClearPicture:
            ClearPicture();
            break;
        case Command::OpenProcessor:
            openProcessor();
            break;
        case Command::AnnotatePicture:
            annotatePicture();
            break;
        case Command::CopyPicture:
            copyPicture();
            break;
        case Command::OpenOptions:
            openOptions(OptionsPage::Save);
            break;
        case Command::HotkeyOptions:
            openOptions(OptionsPage::Hotkeys);
            break;
        case Command::AdvancedOptions:
            openOptions(OptionsPage::Advanced);
            break;
        case Command::About:
            showAboutWindow(hotkeysInUse());
            break;
        case Command::ExitProgram:
            ExitProgram();
            break;
    }
}

void MainWindow::setClientSize(QSize size) {
    // The menu bar's height is known only after a layout pass, and a hidden
    // window lays out only when asked; two rounds settle it.
    for (int round = 0; round < 3; ++round) {
        layout()->invalidate();
        layout()->activate();
        if (m_client->size() == size) {
            return;
        }
        resize(width() + size.width() - m_client->width(), height() + size.height() - m_client->height());
    }
}

void MainWindow::fixClientHeight() {
    // Whatever the menu bar takes, the client area is exactly 545 pixels high.
    setClientSize(QSize(m_client->width(), kClientHeight));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // The style may give the menu bar another height once the window is real.
        fixClientHeight();
    }
}

void MainWindow::ensureWorkingFolders() {
    const ProgramPlaces& places = m_context.places;
    for (const std::string& folder : {places.recordings, places.screenshots, places.configDir}) {
        // A failure (no permission, a file of that name) shows later as a failed save.
        QDir().mkpath(QString::fromStdString(folder));
    }
}

void MainWindow::createMenus() {
    for (const MenuTable& table : menuTable()) {
        const QString title = QString::fromUtf8(table.title);
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(title);
        for (int i = 0; i < table.count; ++i) {
            const MenuItem& item = table.items[static_cast<std::size_t>(i)];
            if (item.text == nullptr) {
                menu->addSeparator();
                continue;
            }
            const QString text = QString::fromUtf8(item.text);
            QAction* action = menu->addAction(text);
            action->setObjectName(text);
            action->setShortcut(item.shortcut);
            // The key works wherever the window has the focus, not only
            // through the menu bar.
            addAction(action);
            const Command command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { run(command); });
        }
    }
}

void MainWindow::createToolbar() {
    m_toolbar = new QToolBar(m_client);
    m_toolbar->setObjectName(QStringLiteral("工具条1"));
    m_toolbar->setGeometry(0, 0, 794, 40);
    m_toolbarActions =
        fillToolbar(*m_toolbar, toolbarTable(), toolIcon, [this](int position) { onToolbarClick(position); });
}

int MainWindow::fitToolbarToFont() {
    // The designed 40 pixels hold the captions in the 9-point font the design
    // was made with. A larger font gets the extra height its buttons need,
    // with what lies below moved down, and the width: the client widens
    // rather than hiding buttons behind the toolbar's extension.
    QToolButton probe;
    probe.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    probe.setIconSize(m_toolbar->iconSize());
    probe.setIcon(toolIcon(ToolIcon::Play));
    probe.setText(QStringLiteral("图片处理"));
    QFont designed = m_toolbar->font();
    designed.setPointSize(9);
    probe.setFont(designed);
    int needed = 0;
    for (const QToolButton* button : m_toolbar->findChildren<QToolButton*>()) {
        if (!button->text().isEmpty()) {
            needed = std::max(needed, button->sizeHint().height());
        }
    }
    const int extra = std::max(0, needed - probe.sizeHint().height());
    const int wanted = m_toolbar->sizeHint().width();
    m_toolbar->resize(std::max(m_toolbar->width(), wanted), m_toolbar->height() + extra);
    m_strip->move(m_strip->x(), m_strip->y() + extra);
    m_viewer->move(m_viewer->x(), m_viewer->y() + extra);
    return std::max(kClientWidth, wanted);
}

void MainWindow::createViewer() {
    m_strip = new QFrame(m_client);
    m_strip->setObjectName(QStringLiteral("外形框1"));
    m_strip->setFrameShape(QFrame::HLine);
    m_strip->setFrameShadow(QFrame::Sunken);
    m_strip->setGeometry(-5, 37, 797, 6);

    PictureViewer::Options options;
    options.scrollStep = kScrollStep;
    // Grey with the decoration in the middle wherever the board does not cover it.
    options.background = [decoration = QImage()](QPainter& painter, const QRect& area) mutable {
        painter.fillRect(area, QColor(128, 128, 128));
        // Drawn at the first paint, once the window is on the screen.
        if (decoration.isNull()) {
            decoration = viewerDecoration();
        }
        const QPoint at((area.width() - decoration.width()) / 2, (area.height() - decoration.height()) / 2);
        painter.drawImage(at, decoration);
    };
    m_viewer = new PictureViewer(std::move(options), m_client);
    m_viewer->move(0, 42);
    m_picture = new CurrentPicture(this);
    connect(m_picture, &CurrentPicture::changed, this, [this](const QImage& picture) {
        if (picture.isNull()) {
            m_viewer->clear();
            return;
        }
        m_viewer->showPicture(picture);
        UpdateScrollRanges();
    });
}

QAction* MainWindow::toolbarAction(int position) const {
    if (position < 0 || position >= kToolbarPositions) {
        return nullptr;
    }
    QAction* action = m_toolbarActions[static_cast<std::size_t>(position)];
    return action->isSeparator() ? nullptr : action;
}

void MainWindow::LayoutMainWindow() {
    const int top = m_viewer->y();
    m_viewer->setArea(QRect(0, top, m_client->width(), m_client->height() - top));
    m_strip->resize(frameGeometry().width() + 50, m_strip->height());
    m_viewer->placeBoard();
}

void MainWindow::UpdateScrollRanges() { m_viewer->updateScrollRanges(); }

void MainWindow::resetScrollPositions() { m_viewer->resetScrollPositions(); }

void MainWindow::ClearPicture() {
    if (!m_picture->exceedsEmptyViewer()) {
        return;
    }
    if (!m_context.dialogs->question(this, QStringLiteral("询问"),
                                     QStringLiteral("确定要清除当前的图片吗？"))) {
        return;
    }
    m_picture->clear();
}

void MainWindow::saveFromToolbar() {
    if (!m_picture->holdsPicture()) {
        m_context.dialogs->information(this, QString(), QStringLiteral("没找到需要保存的图片！"));
        return;
    }
    saveShownPicture();
}

void MainWindow::copyPicture() {
    if (!m_picture->holdsPicture()) {
        m_context.dialogs->information(this, QString(), QStringLiteral("没找到需要复制的图片！"));
        return;
    }
    m_context.clipboard->putPicture(m_picture->picture());
}

void MainWindow::openProcessor() {
    ProcessorWindow processor(m_picture->picture(), *m_context.dialogs, *m_context.clipboard,
                              m_context.places, this);
    processor.exec();
}

void MainWindow::annotatePicture() {
    if (!m_picture->holdsPicture()) {
        m_context.dialogs->information(this, QString(), QStringLiteral("没找到需要标注的图片！"));
        return;
    }
    // Built once, at its first use, and kept for the next.
    if (m_editor == nullptr) {
        m_editor = new EditorWindow(m_picture->picture(), *m_context.dialogs, *m_context.clipboard,
                                    m_context.places, this);
    } else {
        m_editor->edit(m_picture->picture());
    }
    if (m_editor->exec() == QDialog::Accepted) {
        m_picture->set(m_editor->result());
    }
    // The marks are the picture's now, or were dropped: the window keeps no
    // copy of a picture while it waits.
    m_editor->edit(QImage());
}

void MainWindow::openOptions(OptionsPage page) {
    HotkeyBinding binding{
        [this](HotkeyAction action) { return m_hotkeys->key(action); },
        [this](HotkeyAction action, const HotkeyChoice& choice) { return m_hotkeys->rebind(action, choice); },
        {}};
    if (!m_context.hotkeys->takesSystemKeys()) {
        binding.desktopCommands = desktopCommands();
    }
    OptionsDialog options(m_context.places, *m_context.dialogs, *m_context.clipboard, std::move(binding),
                          this);
    options.showPage(page);
    options.exec();
}

AboutKeys MainWindow::hotkeysInUse() const {
    AboutKeys keys;
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        keys[i] = QString::fromStdString(hotkeyText(m_hotkeys->key(kHotkeys[i].action)));
    }
    return keys;
}

HotkeyBinding::DesktopCommands MainWindow::desktopCommands() const {
    // The program as it runs now: a copy outside the PATH works as well.
    QString program = QCoreApplication::applicationFilePath();
    if (program.contains(QLatin1Char(' '))) {
        program = QLatin1Char('"') + program + QLatin1Char('"');
    }
    const BindingPlace place = m_context.abilities.bindings;
    HotkeyBinding::DesktopCommands commands;
    commands.keysFirst = place != BindingPlace::KeyboardSettings;
    commands.hint =
        QStringLiteral("这个桌面不让程序注册热键。") +
        (place == BindingPlace::KeyboardSettings ? QStringLiteral("请在%1里为这些命令设置快捷键：")
                                                 : QStringLiteral("请把下面几行加到%1里，再重新载入配置："))
            .arg(bindingPlaceText(place));
    const char* const words[] = {"capture full", "capture window", "capture region", "stop"};
    for (const HotkeyEntry& entry : kHotkeys) {
        if (entry.action == HotkeyAction::Window &&
            m_context.abilities.window == DesktopAbilities::WindowCapture::None) {
            continue;  // the desktop never says which window is active
        }
        const std::string command =
            (program + QLatin1Char(' ')).toStdString() + words[static_cast<std::size_t>(entry.action)];
        commands.lines.emplace_back(
            entry.action, QString::fromStdString(bindingLine(place, m_hotkeys->key(entry.action), command)));
    }
    return commands;
}

QString MainWindow::bindingPlaceText(BindingPlace place) {
    switch (place) {
        case BindingPlace::KeyboardSettings:
            break;
        case BindingPlace::SwayConfig:
            return QStringLiteral(" sway 的配置文件 ~/.config/sway/config ");
        case BindingPlace::HyprlandConfig:
            return QStringLiteral(" Hyprland 的配置文件 ~/.config/hypr/hyprland.conf ");
    }
    return QStringLiteral("桌面的键盘设置");
}

void MainWindow::reportUnavailableHotkeys() {
    // Once, at the start, and without a box in the way: the program works
    // without the key, only not from other programs.
    if (!m_context.hotkeys->takesSystemKeys()) {
        // Nothing the user can change here: said once, on the first start.
        if (!toldAboutDesktopKeys(m_context.places)) {
            const QString text = QStringLiteral(
                                     "这个桌面不让程序注册热键。可以在%1里为 Pixvane 的截图命令设置快捷键，"
                                     "命令见“选项”的热键页。")
                                     .arg(bindingPlaceText(m_context.abilities.bindings));
            if (!m_context.notifier->notify(QStringLiteral("热键不可用"), text)) {
                statusBar()->showMessage(text);
            }
            rememberToldAboutDesktopKeys(m_context.places);
        }
        return;
    }
    QStringList unavailable;
    for (const HotkeyEntry& entry : kHotkeys) {
        if (m_hotkeys->identifier(entry.action) == 0) {
            unavailable << QString::fromStdString(hotkeyText(m_hotkeys->key(entry.action)));
        }
    }
    if (unavailable.isEmpty()) {
        return;
    }
    const QString text = QStringLiteral("热键 %1 已被其他程序占用，可以在“选项”的热键页另选。")
                             .arg(unavailable.join(QStringLiteral("、")));
    if (!m_context.notifier->notify(QStringLiteral("热键不可用"), text)) {
        statusBar()->showMessage(text);
    }
}

bool MainWindow::stepAside() {
    m_movedAway = false;
    // A minimised window is off the screen already; withdrawing and mapping it
    // again would only make the window manager restore it.
    if (isMinimized() || !isVisible() || windowHandle() == nullptr) {
        return false;
    }
    switch (m_screen->leaveOutOfPicture(*windowHandle())) {
        case ScreenSource::OutOfPicture::Hide:
            hide();
            return true;
        case ScreenSource::OutOfPicture::MovedAway:
            m_movedAway = true;
            return true;
        case ScreenSource::OutOfPicture::AlreadyOut:
        case ScreenSource::OutOfPicture::StaysIn:
            return false;
    }
    return false;
}

void MainWindow::comeBack() {
    if (m_movedAway) {
        m_movedAway = false;
        m_screen->putBack(*windowHandle());
        return;
    }
    showAgain();
}

void MainWindow::showAgain() {
    // Minimised for a recording and restored from the taskbar, the window
    // may still carry the desktop's "start minimised" hint.
    if (isHidden() && testAttribute(Qt::WA_WState_Created)) {
        m_screen->beforeShowingAgain(winId());
    }
    show();
}

void MainWindow::bringBack() {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    showAgain();
    raise();
    activateWindow();
}

void MainWindow::showCapturedPicture(const QImage& picture) {
    resetScrollPositions();
    m_picture->set(picture);
}

void MainWindow::takeCapture(CaptureArea area, CaptureAsker asker) {
    CaptureRequest request;
    request.area = area;
    request.asker = asker;
    m_captures->take(request, [this](const CaptureOutcome& outcome) { tellCaptureOutcome(outcome); });
}

void MainWindow::tellCaptureOutcome(const CaptureOutcome& outcome) {
    if (outcome.ended != CaptureOutcome::Ended::Failed) {
        // A cancel is the user's own doing; no window to take is told by
        // nothing happening, as a key press on an empty desktop is.
        return;
    }
    // The user believes the capture is kept: say that it is not, without
    // pulling them away from their work when the desktop can show a
    // notification.
    if (outcome.pictureKept && m_context.notifier->notify(QStringLiteral("截图没有保存"), outcome.trouble)) {
        return;
    }
    bringBack();
    m_context.dialogs->error(this, QString(), outcome.trouble);
}

void MainWindow::saveShownPicture() {
    SavePicture(m_picture->picture(), *m_context.dialogs, this, m_context.places);
}

void MainWindow::onToolbarClick(int position) {
    if (position < 0 || position >= kToolbarPositions) {
        return;
    }
    const ToolbarButton& button = toolbarTable()[static_cast<std::size_t>(position)];
    if (button.caption != nullptr) {
        run(button.command);
    }
}

void MainWindow::releaseBeforeExit() {
    if (m_released) {
        return;
    }
    m_released = true;
    if (m_capture) {
        m_capture->destroyOverlay();
    }
    if (m_hotkeys != nullptr) {
        m_hotkeys->releaseAll();
    }
    // A recording's file is complete before the program goes.
    if (m_recording != nullptr) {
        m_recording->finishBeforeExit();
    }
}

void MainWindow::ExitProgram() {
    releaseBeforeExit();
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    releaseBeforeExit();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        m_recording->windowActivationChanged(isActiveWindow() && !isMinimized());
    }
    if (event->type() == QEvent::WindowStateChange) {
        // Minimising and restoring are size changes of the window too.
        LayoutMainWindow();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_client && event->type() == QEvent::Resize) {
        LayoutMainWindow();
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace pixvane
