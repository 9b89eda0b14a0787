#include "app/main_window.h"

#include "app/about_window.h"
#include "app/artwork.h"
#include "capture/region_overlay.h"
#include "capture/screen_capture.h"
#include "files/picture_saver.h"
#include "platform/dialogs.h"
#include "platform/drawing_board.h"
#include "settings/hotkey_table.h"
#include "settings/save_settings.h"
#include "x11/global_hotkeys.h"
#include "x11/screen_grabber.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace pixvane {

// The viewport: shows the decoration wherever the board does not cover it.
class PictureBox : public QWidget {
  public:
    explicit PictureBox(QWidget* parent) : QWidget(parent), m_decoration(viewerDecoration()) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        const QPoint at((width() - m_decoration.width()) / 2, (height() - m_decoration.height()) / 2);
        painter.drawImage(at, m_decoration);
    }

  private:
    QImage m_decoration;
};

MainWindow::MainWindow(AppContext context, ProgramState& state, QWidget* parent)
    : QMainWindow(parent), m_context(std::move(context)), m_state(state) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Pixvanev1.0  作者：Pixvane 团队"));
    setWindowIcon(programIcon());

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    createMenus();
    createToolbar();
    createViewer(m_client);

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setObjectName(QStringLiteral("时钟1"));

    // Designed at (50, 50) with a 784-pixel-wide client area.
    move(50, 50);
    resize(784, 570);
    setClientSize(QSize(784, kClientHeight));
    m_client->installEventFilter(this);

    m_grabber = std::make_unique<ScreenGrabber>();
    m_capture = std::make_unique<ScreenCapture>(*this, *m_grabber);

    ensureWorkingFolders();
    m_state.g_isRecording = false;
    m_board->resize(2, 2);
    registerHotkeys();
    LayoutMainWindow();
}

MainWindow::~MainWindow() { releaseBeforeExit(); }

void MainWindow::registerHotkeys() {
    m_hotkeys = new GlobalHotkeys(this);
    int* identifiers[] = {&m_state.g_hotkeyFullScreen, &m_state.g_hotkeyWindow, &m_state.g_hotkeyRegion,
                          &m_state.g_hotkeyStopRecording};
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        // A key another program holds stays 0 and never fires.
        *identifiers[i] = m_hotkeys->registerHotkey(kHotkeys[i].keysym);
    }
    connect(m_hotkeys, &GlobalHotkeys::pressed, this, &MainWindow::onHotkey);
}

void MainWindow::onHotkey(int identifier) {
    if (identifier == 0) {
        return;
    }
    if (m_capture->isBusy()) {
        m_pendingHotkeys.push_back(identifier);
        return;
    }
    if (identifier == m_state.g_hotkeyFullScreen) {
        m_capture->CaptureFullScreen();
    } else if (identifier == m_state.g_hotkeyWindow) {
        m_capture->CaptureActiveWindow();
    } else if (identifier == m_state.g_hotkeyRegion) {
        m_capture->BeginRegionCapture();
    } else if (identifier == m_state.g_hotkeyStopRecording) {
        StopRecording();
    }
    if (!m_pendingHotkeys.empty()) {
        const int next = m_pendingHotkeys.front();
        m_pendingHotkeys.pop_front();
        QMetaObject::invokeMethod(
            this, [this, next] { onHotkey(next); }, Qt::QueuedConnection);
    }
}

void MainWindow::StopRecording() {
    if (!m_state.g_isRecording) {
        return;
    }
    m_state.g_stopRequested = true;
    m_blinkTimer->stop();
    m_state.g_isRecording = false;
    setWindowIcon(programIcon());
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
    const QDir dir(m_context.programDir);
    for (const char* name : {kRecordingFolderName, kScreenshotFolderName}) {
        const QString folder = QString::fromUtf8(name);
        if (!QFileInfo(dir.filePath(folder)).isDir()) {
            // A failure (no permission, a file of that name) shows later as a failed save.
            dir.mkdir(folder);
        }
    }
}

void MainWindow::createMenus() {
    auto item = [this](QMenu* menu, const QString& text, auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto idle = [] {};

    QMenu* capture = menuBar()->addMenu(QStringLiteral("捕获操作"));
    capture->setObjectName(QStringLiteral("捕获操作"));
    item(capture, QStringLiteral("开始录象"), idle);
    item(capture, QStringLiteral("播放录象"), idle);
    capture->addSeparator();
    item(capture, QStringLiteral("全屏截图"), [this] { m_capture->CaptureFullScreen(); });
    item(capture, QStringLiteral("窗口截图"), [this] { m_capture->CaptureActiveWindow(); });
    item(capture, QStringLiteral("选取截图"), [this] { m_capture->BeginRegionCapture(); });
    capture->addSeparator();
    item(capture, QStringLiteral("退出程序"), [this] { ExitProgram(); });

    QMenu* picture = menuBar()->addMenu(QStringLiteral("图片操作"));
    picture->setObjectName(QStringLiteral("图片操作"));
    item(picture, QStringLiteral("图片处理"), idle);
    picture->addSeparator();
    item(picture, QStringLiteral("保存图片"), [this] { savePicture(); });
    item(picture, QStringLiteral("清除图片"), [this] { ClearPicture(); });

    QMenu* settings = menuBar()->addMenu(QStringLiteral("程序设置"));
    settings->setObjectName(QStringLiteral("程序设置"));
    item(settings, QStringLiteral("保存选项"), idle);
    settings->addSeparator();
    item(settings, QStringLiteral("热键选项"), idle)->setEnabled(false);
    settings->addSeparator();
    item(settings, QStringLiteral("高级选项"), idle)->setEnabled(false);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("帮助"));
    item(help, QStringLiteral("关于"), [] { showAboutWindow(); });
}

void MainWindow::createToolbar() {
    struct Button {
        const char* caption;  // nullptr: a separator
        const char* tooltip;
        ToolIcon icon;
    };
    static const Button buttons[kToolbarPositions] = {
        {"开始录象", "开始屏幕录象", ToolIcon::Record},
        {"播放录象", "播放录象文件", ToolIcon::Play},
        {nullptr, nullptr, ToolIcon::Record},
        {"全屏截图", "全屏截图", ToolIcon::FullScreen},
        {"窗口截图", "活动窗口截图", ToolIcon::Window},
        {"自由截图", "指定范围截图", ToolIcon::Region},
        {nullptr, nullptr, ToolIcon::Record},
        {"保存图片", "保存截屏图片", ToolIcon::Save},
        {"清除图片", "清除截屏图片", ToolIcon::Clear},
        {nullptr, nullptr, ToolIcon::Record},
        {"图片处理", "打开图片处理器", ToolIcon::Processor},
        {nullptr, nullptr, ToolIcon::Record},
        {"选项", "选项", ToolIcon::Options},
        {nullptr, nullptr, ToolIcon::Record},
        {"关于", "关于本程序", ToolIcon::About},
        {"退出", "退出本程序", ToolIcon::Exit},
    };
    m_toolbar = new QToolBar(m_client);
    m_toolbar->setObjectName(QStringLiteral("工具条1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(16, 15));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setGeometry(0, 0, 794, 40);
    for (int position = 0; position < kToolbarPositions; ++position) {
        const Button& b = buttons[position];
        if (b.caption == nullptr) {
            m_toolbar->addSeparator();
            continue;
        }
        QAction* action = m_toolbar->addAction(toolIcon(b.icon), QString::fromUtf8(b.caption));
        action->setToolTip(QString::fromUtf8(b.tooltip));
        action->setObjectName(QStringLiteral("toolbar%1").arg(position));
        connect(action, &QAction::triggered, this, [this, position] { onToolbarClick(position); });
        m_toolbarActions[position] = action;
    }
}

void MainWindow::createViewer(QWidget* client) {
    m_strip = new QFrame(client);
    m_strip->setObjectName(QStringLiteral("外形框1"));
    m_strip->setFrameShape(QFrame::HLine);
    m_strip->setFrameShadow(QFrame::Sunken);
    m_strip->setGeometry(-5, 37, 797, 6);

    m_pictureBox = new PictureBox(client);
    m_pictureBox->setObjectName(QStringLiteral("图片框1"));
    m_pictureBox->setGeometry(0, 42, 552, 324);

    m_board = new DrawingBoard(m_pictureBox);
    m_board->setObjectName(QStringLiteral("画板1"));
    m_board->setGeometry(0, 0, 38, 36);

    m_verticalBar = new QScrollBar(Qt::Vertical, client);
    m_verticalBar->setObjectName(QStringLiteral("纵向滚动条1"));
    m_verticalBar->setGeometry(554, 41, 16, 320);
    connect(m_verticalBar, &QScrollBar::valueChanged, this, &MainWindow::onVerticalScroll);

    m_horizontalBar = new QScrollBar(Qt::Horizontal, client);
    m_horizontalBar->setObjectName(QStringLiteral("横向滚动条1"));
    m_horizontalBar->setGeometry(0, 368, 552, 16);
    connect(m_horizontalBar, &QScrollBar::valueChanged, this, &MainWindow::onHorizontalScroll);
}

QWidget& MainWindow::pictureBox() const { return *m_pictureBox; }

QAction* MainWindow::toolbarAction(int position) const {
    return position >= 0 && position < kToolbarPositions
               ? m_toolbarActions[static_cast<std::size_t>(position)]
               : nullptr;
}

void MainWindow::LayoutMainWindow() {
    const int clientWidth = m_client->width();
    const int clientHeight = m_client->height();
    const int top = m_pictureBox->y();
    // While minimised the margins exceed the client; sizes below 0 become 0.
    m_pictureBox->resize(std::max(clientWidth - 16, 0), std::max(clientHeight - top - 16, 0));
    m_strip->resize(frameGeometry().width() + 50, m_strip->height());
    m_horizontalBar->setGeometry(0, clientHeight - 16, m_pictureBox->width(), m_horizontalBar->height());
    m_verticalBar->setGeometry(clientWidth - 16, top, m_verticalBar->width(), m_pictureBox->height());
    m_board->move(0, 0);
    UpdateScrollRanges();
    resetScrollPositions();
}

void MainWindow::UpdateScrollRanges() {
    m_horizontalMaximum = m_board->width() - m_pictureBox->width() + 3;
    m_verticalMaximum = m_board->height() - m_pictureBox->height() + 3;
    // A bar cannot show a range below its minimum; a picture that fits has nothing to scroll.
    m_horizontalBar->setRange(0, std::max(m_horizontalMaximum, 0));
    m_verticalBar->setRange(0, std::max(m_verticalMaximum, 0));
}

void MainWindow::resetScrollPositions() {
    m_horizontalBar->setValue(0);
    m_verticalBar->setValue(0);
}

void MainWindow::onHorizontalScroll(int position) {
    if (m_board->width() > m_pictureBox->width()) {
        m_board->move(-position, m_board->y());
    }
}

void MainWindow::onVerticalScroll(int position) {
    if (m_board->height() > m_pictureBox->height()) {
        m_board->move(m_board->x(), -position);
    }
}

void MainWindow::ClearPicture() {
    if (m_board->width() <= 2 || m_board->height() <= 2) {
        return;
    }
    if (!m_context.dialogs->question(this, QStringLiteral("询问"),
                                     QStringLiteral("确定要清除当前的图片吗？"))) {
        return;
    }
    m_board->move(0, 0);
    m_board->resize(2, 2);
    m_board->clear();
}

void MainWindow::saveFromToolbar() {
    if (m_board->width() <= 2 && m_board->height() <= 2) {
        m_context.dialogs->information(this, QString(), QStringLiteral("没找到需要保存的图片！"));
        return;
    }
    savePicture();
}

void MainWindow::savePicture() {
    SavePicture(m_board->BoardSnapshot(), *m_context.dialogs, this, m_context.programDir);
}

void MainWindow::onToolbarClick(int position) {
    switch (position) {
        case 3:
            m_capture->CaptureFullScreen();
            break;
        case 4:
            m_capture->CaptureWindowBehind();
            break;
        case 5:
            m_capture->BeginRegionCapture();
            break;
        case 7:
            saveFromToolbar();
            break;
        case 8:
            ClearPicture();
            break;
        case 14:
            showAboutWindow();
            break;
        case 15:
            ExitProgram();
            break;
        default:
            break;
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
        for (int identifier : {m_state.g_hotkeyFullScreen, m_state.g_hotkeyWindow, m_state.g_hotkeyRegion,
                               m_state.g_hotkeyStopRecording}) {
            m_hotkeys->releaseHotkey(identifier);
        }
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
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        StopRecording();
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
