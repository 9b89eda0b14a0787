/*
 * Checks the main window on the offscreen platform through the MainWindowTest fixture. Each test
 * calls start() to build the window over a temporary folder and fakes. It then inspects the
 * folders, the geometry of child widgets found by object name, the scroll ranges, the toolbar and
 * menu contents, and the calls ScriptedDialogs recorded, which lets a test demand none or exactly
 * one. The font test rebuilds the window for each size and restores the application font
 * afterwards. The last test builds the window from the platform loader's context instead of the
 * fixture's.
 */
#include "app/main_window.h"

#include "main_window_fixture.h"
#include "platform/platform_loader.h"
#include "support/same_pixels.h"
#include "widgets/drawing_board.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace pixvane {
namespace {

TEST_F(MainWindowTest, StartUpMakesTheWorkingFoldersAndNoConfig) {
    MainWindow& window = start();
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("截屏文件"))).exists());
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("录象文件"))).exists());
    // No config.ini is written at start-up; the empty viewer holds a 2x2 board, the same size the
    // clear command returns to.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("config.ini"))));
    EXPECT_EQ(client()->height(), 545);
    // The title is a fixed prefix followed by more text, so both the prefix and a strictly greater
    // length are checked.
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Pixvanev1.0  ")));
    EXPECT_GT(window.windowTitle().size(), QStringLiteral("Pixvanev1.0  ").size());
    EXPECT_EQ(window.board().size(), QSize(2, 2));
}

TEST_F(MainWindowTest, ExistingFoldersAreLeftAsTheyAre) {
    // The screenshot folder exists beforehand with a file inside, which start-up must leave in
    // place.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("截屏文件")));
    QFile keep(m_dir.filePath(QStringLiteral("截屏文件/keep.jpg")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("x");
    keep.close();
    // A plain file where a folder should be: start-up goes on regardless.
    QFile blocker(m_dir.filePath(QStringLiteral("录象文件")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    start();
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("截屏文件/keep.jpg"))));
    // The blocking file is still a plain file: start-up did not replace it with the folder.
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("录象文件"))).isFile());
}

TEST_F(MainWindowTest, LayoutFollowsTheClientSize) {
    start();
    // With a 784x545 client the viewer is 784-16=768 wide and 545-42-16=487 high: 42 pixels of
    // toolbar above, a 16-pixel scrollbar on the right, and one at the bottom at y=42+487=529.
    setClientSize(784, 545);
    auto* box = child<QWidget>("图片框1");
    auto* horizontal = child<QScrollBar>("横向滚动条1");
    auto* vertical = child<QScrollBar>("纵向滚动条1");
    auto* strip = child<QWidget>("外形框1");
    ASSERT_TRUE(box && horizontal && vertical && strip);
    EXPECT_EQ(box->geometry(), QRect(0, 42, 768, 487));
    EXPECT_EQ(horizontal->geometry(), QRect(0, 529, 768, 16));
    EXPECT_EQ(vertical->geometry(), QRect(768, 42, 16, 487));
    // The strip starts 5 pixels left of the client and is 50 pixels wider than the whole frame, so
    // it reaches past both edges.
    EXPECT_EQ(strip->geometry(), QRect(-5, 37, m_window->frameGeometry().width() + 50, 6));
    EXPECT_EQ(child<QWidget>("工具条1")->geometry(), QRect(0, 0, 794, 40));

    // Smaller than the margins: sizes stop at 0.
    setClientSize(10, 50);
    EXPECT_EQ(box->size(), QSize(0, 0));
}

TEST_F(MainWindowTest, ScrollingMovesOnlyAPictureLargerThanTheViewport) {
    start();
    setClientSize(784, 545);
    auto* horizontal = child<QScrollBar>("横向滚动条1");
    auto* vertical = child<QScrollBar>("纵向滚动条1");
    DrawingBoard& board = m_window->board();

    // The viewport is 768x487, so each maximum is the picture size minus the viewport plus 3:
    // 1024-768+3=259 and 768-487+3=284.
    givePicture(1024, 768);
    EXPECT_EQ(m_window->horizontalMaximum(), 259);
    EXPECT_EQ(m_window->verticalMaximum(), 284);
    horizontal->setValue(259);
    vertical->setValue(284);
    EXPECT_EQ(board.pos(), QPoint(-259, -284));
    // The last column stands 3 pixels inside the viewport's right edge.
    EXPECT_EQ(768 - (board.x() + board.width()), 3);

    // A resize brings the view back to the corner.
    setClientSize(800, 545);
    EXPECT_EQ(board.pos(), QPoint(0, 0));
    EXPECT_EQ(horizontal->value(), 0);
    horizontal->setValue(100);
    ASSERT_EQ(board.x(), -100);
    // A minimise and restore also puts the view back at the corner.
    m_window->setWindowState(Qt::WindowMinimized);
    m_window->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(board.pos(), QPoint(0, 0));

    // After the resize to 800 the viewport is 784 wide, so this picture gives negative maxima,
    // 300-784+3=-481 and 200-487+3=-284, and moving the bars leaves the board at the corner.
    givePicture(300, 200);
    EXPECT_EQ(m_window->horizontalMaximum(), 300 - 784 + 3);
    EXPECT_EQ(m_window->verticalMaximum(), 200 - 487 + 3);
    horizontal->setValue(50);
    vertical->setValue(50);
    EXPECT_EQ(board.pos(), QPoint(0, 0));
}

TEST_F(MainWindowTest, ToolbarHasSixteenPositions) {
    start();
    struct Position {
        int index;
        const char* caption;  // nullptr: separator
        const char* tooltip;
    };
    // Positions 2, 6, 9, 11 and 13 are separators: toolbarAction gives nullptr for them and the
    // toolbar's own QAction for every other index.
    const Position positions[] = {
        {0, "开始录象", "开始屏幕录象"},
        {1, "播放录象", "播放录象文件"},
        {2, nullptr, nullptr},
        {3, "全屏截图", "全屏截图"},
        {4, "窗口截图", "活动窗口截图"},
        {5, "自由截图", "指定范围截图"},
        {6, nullptr, nullptr},
        {7, "保存图片", "保存截屏图片"},
        {8, "清除图片", "清除截屏图片"},
        {9, nullptr, nullptr},
        {10, "图片处理", "打开图片处理器"},
        {11, nullptr, nullptr},
        {12, "选项", "选项"},
        {13, nullptr, nullptr},
        {14, "关于", "关于本程序"},
        {15, "退出", "退出本程序"},
    };
    auto* toolbar = child<QToolBar>("工具条1");
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(toolbar->actions().size(), 16);
    EXPECT_EQ(toolbar->iconSize(), QSize(16, 15));
    for (const Position& p : positions) {
        SCOPED_TRACE(p.index);
        QAction* action = toolbar->actions().at(p.index);
        if (p.caption == nullptr) {
            EXPECT_TRUE(action->isSeparator());
            EXPECT_EQ(m_window->toolbarAction(p.index), nullptr);
            continue;
        }
        EXPECT_EQ(m_window->toolbarAction(p.index), action);
        EXPECT_EQ(action->text(), QString::fromUtf8(p.caption));
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(p.tooltip));
        EXPECT_FALSE(action->icon().isNull());
        EXPECT_TRUE(action->isEnabled());
    }
    // Positions outside the toolbar do nothing.
    m_window->onToolbarClick(-1);
    m_window->onToolbarClick(16);
    EXPECT_TRUE(m_dialogs.calls.empty());
}

TEST_F(MainWindowTest, MenusHoldTheCommandsInOrder) {
    start();
    QStringList seen;
    // Each menu becomes one line: its title, then each item's text, " |" for a separator, "(off)"
    // after a disabled item and the shortcut in parentheses, so one comparison checks order, state
    // and keys.
    for (QAction* top : m_window->menuBar()->actions()) {
        QString line = top->text() + QStringLiteral(":");
        for (QAction* item : top->menu()->actions()) {
            line += item->isSeparator() ? QStringLiteral(" |") : QStringLiteral(" ") + item->text();
            if (!item->isEnabled()) {
                line += QStringLiteral("(off)");
            }
            if (!item->shortcut().isEmpty()) {
                line += QStringLiteral("(%1)").arg(item->shortcut().toString());
            }
        }
        seen << line;
    }
    EXPECT_EQ(seen, QStringList({
                        QStringLiteral("捕获操作: 开始录象 播放录象 | 全屏截图 窗口截图 选取截图 | 退出程序"),
                        QStringLiteral("图片操作: 图片处理 标注图片 | 保存图片 复制图片(Ctrl+C) 清除图片"),
                        QStringLiteral("程序设置: 保存选项 | 热键选项 | 高级选项"),
                        QStringLiteral("帮助: 关于"),
                    }));
}

TEST_F(MainWindowTest, ToolbarSaveOnAnEmptyViewerSaysThereIsNothingToSave) {
    start();
    // Position 7 is the save command; with only the empty 2x2 board it shows one information
    // message and no save dialog.
    m_window->toolbarAction(7)->trigger();
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::Information);
    EXPECT_EQ(m_dialogs.calls[0].text, QStringLiteral("没找到需要保存的图片！"));
}

TEST_F(MainWindowTest, ClearAsksOnlyWhenBothSidesExceedTwoPixels) {
    start();
    m_window->toolbarAction(8)->trigger();
    EXPECT_TRUE(m_dialogs.calls.empty()) << "empty viewer: nothing to ask";

    // One side of 1 pixel is enough to skip both the question and the clearing, although the other
    // side is 300.
    givePicture(1, 300);
    m_window->ClearPicture();
    EXPECT_TRUE(m_dialogs.calls.empty()) << "a 1-pixel-wide picture is not cleared";
    EXPECT_EQ(m_window->board().size(), QSize(1, 300));

    givePicture(1024, 768);
    // questionAnswers scripts the reply to the next question; false answers as Cancel.
    m_dialogs.questionAnswers = {false};
    m_window->ClearPicture();
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::Question);
    EXPECT_EQ(m_dialogs.calls[0].title, QStringLiteral("询问"));
    EXPECT_EQ(m_dialogs.calls[0].text, QStringLiteral("确定要清除当前的图片吗？"));
    EXPECT_EQ(m_window->board().size(), QSize(1024, 768)) << "Cancel keeps the picture";

    // A confirmed clear puts back the 2x2 board at the corner, while the scrollbar range and value
    // set for the large picture stay as they were.
    auto* horizontal = child<QScrollBar>("横向滚动条1");
    horizontal->setValue(40);
    const int maximum = m_window->horizontalMaximum();
    m_dialogs.questionAnswers = {true};
    m_window->toolbarAction(8)->trigger();
    EXPECT_EQ(m_window->board().geometry(), QRect(0, 0, 2, 2));
    EXPECT_EQ(m_window->horizontalMaximum(), maximum) << "ranges stay as they were";
    EXPECT_EQ(horizontal->value(), 40);
}

// With the designed font the toolbar keeps its 40 pixels; a larger font
// makes room. Either way every caption shows whole, no button waits behind
// the toolbar's extension, and the viewer starts below the toolbar.
TEST_F(MainWindowTest, EveryToolbarCaptionShowsWholeInAnyFont) {
    const QFont original = QApplication::font();
    for (const int points : {9, 16}) {
        SCOPED_TRACE(points);
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        // The window is rebuilt after each font change, so the toolbar is laid out in the new
        // font.
        m_window.reset();
        start();
        const auto* toolbar = child<QToolBar>("工具条1");
        if (points == 9) {
            EXPECT_EQ(toolbar->geometry(), QRect(0, 0, 794, 40));
        }
        int captions = 0;
        for (const QToolButton* button : toolbar->findChildren<QToolButton*>()) {
            // qt_toolbar_ext_button is Qt's extension button for tool buttons that do not fit; it
            // must stay hidden.
            if (button->objectName() == QStringLiteral("qt_toolbar_ext_button")) {
                EXPECT_FALSE(button->isVisible()) << "buttons hidden behind the extension";
                continue;
            }
            if (button->text().isEmpty()) continue;
            ++captions;
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_TRUE(button->isVisible());
            const QFontMetrics metrics(button->font());
            // What of the button the toolbar and the client leave visible.
            const QRect shown =
                button->geometry()
                    .intersected(toolbar->rect())
                    .intersected(QRect(QPoint(0, 0), QSize(client()->width(), toolbar->height())));
            EXPECT_GE(shown.width(), metrics.horizontalAdvance(button->text()));
            EXPECT_GE(shown.height(), toolbar->iconSize().height() + metrics.height());
        }
        // Eleven captions: the 16 positions minus the 5 separators.
        EXPECT_EQ(captions, 11);
        EXPECT_GE(m_window->pictureBox().y(), toolbar->geometry().bottom());
        EXPECT_EQ(client()->height(), 545);
    }
    QApplication::setFont(original);
}

// The program's own start, with the loader handing over a fake desktop: the
// window takes its screen and its keys from whatever backend was chosen.
TEST_F(MainWindowTest, TheWindowRunsOnTheBackendTheLoaderChose) {
    FakeBackend* backend = nullptr;
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-1"));
    // The environment holds only WAYLAND_DISPLAY and the table only a Wayland entry; the assertion
    // after the call checks that the loader used this factory.
    const auto platform = loadPlatform({{DesktopSession::Wayland,
                                         [&backend] {
                                             auto made = std::make_unique<FakeBackend>(fakeScreen());
                                             backend = made.get();
                                             return made;
                                         }}},
                                       wayland);
    ASSERT_NE(backend, nullptr);
    MainWindow window(platform->context(placesBeside(m_dir.path())));
    window.show();
    // Pressing F10 through the backend puts the fake screen on the board, so the window's capture
    // went through the screen the backend gave.
    EXPECT_EQ(backend->fakeHotkeys.active.size(), 4u) << "the capture and stop keys";
    ASSERT_TRUE(backend->fakeHotkeys.press(Qt::Key_F10));
    EXPECT_TRUE(samePixels(window.board().content(), fakeScreen()));
}

}  // namespace
}  // namespace pixvane
