// The captures as a user makes them: another program in front, Pixvane
// minimised, keys pressed on the real X server (XTEST through xdotool).
#include "app/hotkey_dispatcher.h"
#include "app/main_window.h"
#include "capture/region_overlay.h"
#include "capture/screen_capture.h"
#include "capture/selection_loupe.h"
#include "support/fake_desktop.h"
#include "support/places.h"
#include "support/same_pixels.h"
#include "support/scoped_temp_folder.h"
#include "support/scripted_dialogs.h"
#include "support/x11_helpers.h"
#include "widgets/drawing_board.h"
#include "x11/global_hotkeys.h"
#include "x11/x11_clipboard.h"
#include "x11/xcb_screen_source.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace pixvane {
namespace {

using namespace testing_x11;

class CaptureOnX11 : public testing::Test {
  protected:
    void SetUp() override {
        // The window's places and its saved files live in these two directories, so neither may be
        // missing.
        ASSERT_TRUE(m_programDir.isValid() && m_tempDir.isValid());
        m_window = std::make_unique<MainWindow>(AppContext{placesBeside(m_programDir.path()), &m_dialogs,
                                                           XcbScreenSource::factory(), &m_hotkeys,
                                                           &m_notifier, &m_launcher, &m_clipboard});
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // An identifier of 0 means the grab failed; every key-driven test would then wait until
        // its timeout and fail.
        ASSERT_NE(m_window->hotkeys().identifier(HotkeyAction::FullScreen), 0) << "F10 could not be grabbed";

        // Another program, in front.
        m_other.start(QStringLiteral("xlogo"),
                      {QStringLiteral("-geometry"), QStringLiteral("420x260+700+300"),
                       QStringLiteral("-name"), QStringLiteral("pixvane-test-front")});
        ASSERT_TRUE(m_other.waitForStarted());
        // xlogo maps its window asynchronously, so the search is retried for up to 10 s.
        ASSERT_TRUE(waitUntil([&] { return !otherWindow().isEmpty(); }, 10000));
        // --sync returns once the window is active, so it is really in front before the test
        // begins.
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherWindow()});
    }
    void TearDown() override {
        m_window.reset();
        m_other.kill();
        m_other.waitForFinished();
    }

    // Takes the first id when the search lists several; the result is empty when nothing matches.
    QString otherWindow() const {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--classname"), QStringLiteral("pixvane-test-front")})
            .split(QLatin1Char('\n'))
            .constFirst();
    }
    // Opening with WriteOnly truncates the file, so each call replaces the whole configuration.
    void writeConfig(const QByteArray& text) {
        QFile file(m_programDir.filePath(QStringLiteral("config.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // After minimising, xlogo is made active again, so that the active-window capture has another
    // program to take. The 200 ms wait lets the screen settle.
    void minimise() {
        m_window->setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(waitUntil([&] { return m_window->isMinimized(); }));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherWindow()});
        QTest::qWait(200);
    }
    void press(const char* key) { xdotool({QStringLiteral("key"), QString::fromUtf8(key)}); }
    // Waits for a hotkey capture (its 300 ms wait included) to finish.
    bool waitForPicture(QSize size) {
        return waitUntil(
            [&] { return m_window->board().pixelSize() == size && !m_window->capture().isBusy(); }, 8000);
    }
    QStringList filesIn(const QString& folder) const { return QDir(folder).entryList(QDir::Files); }
    bool overlayShown() const {
        return m_window->capture().overlay() && m_window->capture().overlay()->isVisible();
    }
    static void moveTo(int x, int y) {
        xdotool(
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y)});
    }
    // Presses the left button at the first point and moves through the others.
    static void dragThrough(std::initializer_list<QPoint> points) {
        auto it = points.begin();
        moveTo(it->x(), it->y());
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (++it; it != points.end(); ++it) {
            moveTo(it->x(), it->y());
        }
    }
    static void releaseLeft() { xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}); }

    QTemporaryDir m_programDir;
    ScopedTempFolder m_tempDir;
    ScriptedDialogs m_dialogs;
    GlobalHotkeys m_hotkeys;
    FakeNotifier m_notifier;
    FakeLauncher m_launcher;
    X11Clipboard m_clipboard;
    std::unique_ptr<MainWindow> m_window;
    QProcess m_other;
};

TEST_F(CaptureOnX11, F10TakesTheScreenPixelForPixelWhileMinimised) {
    const QString folder = m_programDir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    // encodeName writes the folder as the bytes the file system uses, so a non-ASCII temporary
    // path still works.
    writeConfig("[Save]\nMethod=auto\nPath=" + QFile::encodeName(folder) + "\nMode=bmp\n");
    minimise();

    press("F10");
    ASSERT_TRUE(waitForPicture(QSize(1920, 1080)));
    ASSERT_TRUE(waitUntil([&] { return filesIn(folder).size() == 1; }));
    EXPECT_TRUE(m_window->isMinimized()) << "automatic saving leaves the window minimised";

    const QImage screen = rootDump();
    // The window stays minimised, so a dump taken after the capture still shows the same screen.
    EXPECT_TRUE(samePixels(m_window->board().content(), screen)) << "board differs from the screen";
    const QImage saved(QDir(folder).filePath(filesIn(folder).constFirst()));
    EXPECT_TRUE(samePixels(saved.convertToFormat(QImage::Format_RGB32), screen))
        << "file differs from the screen";
    EXPECT_TRUE(QDir(m_tempDir.path()).isEmpty()) << "nothing goes through the temporary folder";
    // The horizontal scroll range is the board width minus the picture box width, plus 3; for
    // example, a 1920-wide board in an 800-wide box gives 1123.
    EXPECT_EQ(m_window->horizontalMaximum(), m_window->board().width() - m_window->pictureBox().width() + 3);
}

// Whatever the interface scale, the viewer shows the picture one pixel per
// screen pixel: what X shows where the viewer is equals the picture.
TEST_F(CaptureOnX11, TheViewerShowsThePictureOnePixelPerScreenPixel) {
    minimise();
    press("F10");
    ASSERT_TRUE(waitForPicture(QSize(1920, 1080)));
    m_window->setWindowState(Qt::WindowNoState);
    m_window->show();
    m_window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return m_window->isActiveWindow() && !m_window->isMinimized(); }));
    QTest::qWait(300);
    const DrawingBoard& board = m_window->board();
    // The number of device pixels per interface pixel; it turns widget coordinates into screen
    // pixels.
    const qreal ratio = m_window->devicePixelRatioF();
    // The part of the board that is visible: the board's rectangle in picture-box coordinates,
    // clipped to the box.
    const QRect shown = QRect(board.mapTo(&m_window->pictureBox(), QPoint(0, 0)), board.size())
                            .intersected(m_window->pictureBox().rect());
    // X places the window in screen pixels, which need not be whole
    // interface pixels; inside the window the two agree exactly.
    const QString info =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(m_window->winId())});
    const QRegularExpression corner(
        QStringLiteral("Absolute upper-left X:\\s+(\\d+)[\\s\\S]*Absolute upper-left Y:\\s+(\\d+)"));
    const QRegularExpressionMatch found = corner.match(info);
    ASSERT_TRUE(found.hasMatch()) << info.toStdString();
    const QPoint inWindow = m_window->pictureBox().mapTo(m_window.get(), shown.topLeft());
    // The window's screen corner plus the offset inside it, scaled and rounded. For example, a
    // corner at (100,50) and an offset of (10,40) at ratio 2 give (120,130).
    const QPoint topLeft(found.captured(1).toInt() + qRound(inWindow.x() * ratio),
                         found.captured(2).toInt() + qRound(inWindow.y() * ratio));
    const QImage screen = rootDump();
    // Twice as large, the window reaches past the screen's lower edge.
    const QRect onScreen = QRect(topLeft, QSize(static_cast<int>(shown.width() * ratio),
                                                static_cast<int>(shown.height() * ratio)))
                               .intersected(screen.rect());
    // At least 100 by 100 pixels must be visible for the comparison to mean anything.
    ASSERT_GT(onScreen.width(), 100);
    ASSERT_GT(onScreen.height(), 100);
    // The screen area is compared with the board's top-left corner, so the viewer is expected to
    // show the board from its origin.
    EXPECT_TRUE(samePixels(screen.copy(onScreen), board.content().copy(QRect(QPoint(0, 0), onScreen.size()))))
        << "at " << ratio << " device pixels per pixel";
}

TEST_F(CaptureOnX11, AutomaticSavingBringsTheWindowBackWhenTheHotkeyPageAsksForIt) {
    const QString folder = m_programDir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    writeConfig("[Save]\nMethod=auto\nPath=" + QFile::encodeName(folder) +
                "\nMode=bmp\n[Hotkey]\nShowCaptureWindow=1\n");
    minimise();
    press("F10");
    ASSERT_TRUE(waitForPicture(QSize(1920, 1080)));
    ASSERT_TRUE(waitUntil([&] { return filesIn(folder).size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !m_window->isMinimized(); })) << "the window stayed down";
}

TEST_F(CaptureOnX11, F11TakesTheActiveWindowWithItsFrame) {
    // The frame's rectangle as X tells it, independently of the program.
    const QRect frame = frameRect(otherWindow());
    ASSERT_FALSE(frame.isEmpty());
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), otherWindow()});
    // If xwininfo's client width equalled the frame width, there would be no frame, and the test
    // could not tell a framed capture from an unframed one.
    EXPECT_FALSE(info.contains(QStringLiteral("Width: %1").arg(frame.width()))) << "openbox draws a frame";

    minimise();
    const QImage screen = rootDump();  // taken before: the window comes back over it afterwards
    press("F11");
    ASSERT_TRUE(waitForPicture(frame.size()));
    EXPECT_TRUE(samePixels(m_window->board().content(), screen.copy(frame)));
    // Manual saving: the window comes back to show the picture.
    EXPECT_TRUE(waitUntil([&] { return !m_window->isMinimized() && m_window->isVisible(); }));
}

TEST_F(CaptureOnX11, F12DragTakesTheInsideOfTheRectangleAndRightClickCancels) {
    minimise();
    const QImage frozen = rootDump();
    press("F12");
    ASSERT_TRUE(waitUntil([&] { return overlayShown(); }));
    QTest::qWait(300);
    const DrawingBoard& overlayBoard = m_window->capture().overlay()->board();
    // Moving without a button pressed must leave the overlay showing exactly the frozen screen.
    moveTo(600, 600);  // no button: nothing is drawn
    EXPECT_TRUE(waitUntil([&] { return samePixels(overlayBoard.content(), frozen); }));
    // The drag goes up and to the left, so the rectangle's corners are reversed from the drag
    // order.
    dragThrough({{300, 200}, {200, 120}});
    // The rubber band: a light and a dark ring, the outside shaded, the
    // inside the frozen picture itself.
    EXPECT_TRUE(waitUntil([&] { return overlayBoard.content().pixel(250, 120) == qRgb(255, 255, 255); }));
    // Along the rectangle's right edge, column 300 is the light outer ring and column 299 is the
    // dark inner ring.
    EXPECT_EQ(overlayBoard.content().pixel(300, 160), qRgb(255, 255, 255));
    EXPECT_EQ(overlayBoard.content().pixel(299, 160), qRgb(0, 0, 0));
    EXPECT_EQ(overlayBoard.content().pixel(250, 160), frozen.pixel(250, 160));
    moveTo(100, 50);
    releaseLeft();
    // The release at (100,50) gives a rectangle from (100,50) to (300,200). The two ring pixels on
    // each side are left out, giving 200−4 = 196 by 150−4 = 146, starting at (102,52).
    ASSERT_TRUE(waitForPicture(QSize(196, 146)));
    const QImage picture = m_window->board().content().copy();
    EXPECT_TRUE(samePixels(picture, frozen.copy(102, 52, 196, 146)));
    EXPECT_TRUE(waitUntil([&] { return m_window->capture().overlay() == nullptr; }));

    // A right click during a drag leaves the picture as it was.
    press("F12");
    ASSERT_TRUE(waitUntil([&] { return overlayShown(); }));
    QTest::qWait(300);
    dragThrough({{500, 500}, {700, 650}});
    // The right click comes while the left button is still held; the overlay must close before the
    // button is released.
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&] { return m_window->capture().overlay() == nullptr; }));
    releaseLeft();
    QTest::qWait(200);
    // The cancelled selection must leave the board holding the previous picture.
    EXPECT_EQ(m_window->board().pixelSize(), QSize(196, 146));
    EXPECT_TRUE(samePixels(m_window->board().content(), picture));
}

TEST_F(CaptureOnX11, ArrowKeysPlaceTheCornerToThePixelAndTheLoupeStaysOutOfThePicture) {
    minimise();
    const QImage frozen = rootDump();
    press("F12");
    ASSERT_TRUE(waitUntil([&] { return overlayShown(); }));
    QTest::qWait(300);
    dragThrough({{300, 200}, {400, 300}});
    // The keys come by another way than the pointer's moves; a move seen
    // after them would count as the user's.
    ASSERT_TRUE(waitUntil([&] { return m_window->capture().overlay()->pointerPixel() == QPoint(400, 300); }));
    // Each Right moves the corner 1 px, to x = 403; shift+Down moves it 10 px, to y = 310.
    for (const char* key : {"Right", "Right", "Right", "shift+Down"}) {
        press(key);
    }
    ASSERT_TRUE(waitUntil([&] { return m_window->capture().overlay()->pointerPixel() == QPoint(403, 310); }))
        << "the selection did not follow the keys";
    const SelectionLoupe& loupe = m_window->capture().overlay()->loupe();
    // From (300,200) to (403,310), less two ring pixels on each side, the size is 103−4 = 99 by
    // 110−4 = 106.
    EXPECT_TRUE(waitUntil([&] { return loupe.sizeText() == QStringLiteral("99 × 106"); }));
    EXPECT_TRUE(loupe.isVisible());
    releaseLeft();
    ASSERT_TRUE(waitForPicture(QSize(99, 106)));
    // The loupe is visible while the selection is made, yet the picture must be the plain frozen
    // pixels.
    EXPECT_TRUE(samePixels(m_window->board().content(), frozen.copy(302, 202, 99, 106)))
        << "the magnifier or the size got into the picture";
}

TEST_F(CaptureOnX11, CaptureKeysStillWorkDuringASelection) {
    minimise();
    const QImage frozen = rootDump();
    press("F12");
    ASSERT_TRUE(waitUntil([&] { return overlayShown(); }));
    QTest::qWait(300);
    // F12 again keeps the selection going on a fresh picture of the screen.
    press("F12");
    QTest::qWait(300);
    ASSERT_TRUE(overlayShown());
    dragThrough({{300, 200}, {500, 400}});
    // F10 in the middle of a drag: the frozen screen, without the rubber band.
    press("F10");
    ASSERT_TRUE(waitUntil(
        [&] { return m_window->capture().overlay() == nullptr && !m_window->capture().isBusy(); }, 8000));
    releaseLeft();
    ASSERT_EQ(m_window->board().size(), QSize(1920, 1080));
    EXPECT_TRUE(samePixels(m_window->board().content(), frozen));
}

TEST_F(CaptureOnX11, ATinySelectionIsACancel) {
    // A small board that differs from the screen, so any replacement by a capture would show.
    m_window->board().setPixelSize(QSize(50, 40));
    m_window->run(Command::BeginRegionCapture);
    ASSERT_TRUE(waitUntil([&] { return overlayShown(); }));
    QTest::qWait(200);
    // A drag only 4 px wide must count as a cancel and leave the board unchanged.
    dragThrough({{400, 400}, {404, 460}});
    releaseLeft();
    ASSERT_TRUE(waitUntil([&] { return m_window->capture().overlay() == nullptr; }));
    EXPECT_EQ(m_window->board().size(), QSize(50, 40));
}

TEST_F(CaptureOnX11, EscapeCancelsTheSelection) {
    m_window->board().setPixelSize(QSize(50, 40));
    press("F12");
    ASSERT_TRUE(waitUntil([&] { return overlayShown(); }));
    press("Escape");
    EXPECT_TRUE(waitUntil([&] { return m_window->capture().overlay() == nullptr; }));
    EXPECT_EQ(m_window->board().size(), QSize(50, 40));
}

TEST_F(CaptureOnX11, ExitRemovesTheOverlayAndGivesTheKeysBack) {
    m_window->run(Command::BeginRegionCapture);
    ASSERT_TRUE(waitUntil([&] { return overlayShown(); }));
    // The overlay is checked right after this call, so removing it must happen synchronously.
    m_window->ExitProgram();
    EXPECT_EQ(m_window->capture().overlay(), nullptr);
    GlobalHotkeys other;
    for (const Qt::Key key : {Qt::Key_F10, Qt::Key_F11, Qt::Key_F12, Qt::Key_F5, Qt::Key_Escape}) {
        // A second grabber succeeds only if the program has released the key; all five keys are
        // tried.
        EXPECT_NE(other.registerHotkey(key), 0) << "key " << key << " still held";
    }
}

TEST_F(CaptureOnX11, ClosingTheWindowGivesTheKeysBack) {
    GlobalHotkeys other;
    // While the program runs, a second grab of F11 must fail and return 0.
    EXPECT_EQ(other.registerHotkey(Qt::Key_F11), 0) << "held while the program runs";
    m_window->close();
    EXPECT_NE(other.registerHotkey(Qt::Key_F11), 0);
}

TEST_F(CaptureOnX11, AutomaticSavingWritesTheFileTheSettingsName) {
    const QString shots = m_programDir.filePath(QStringLiteral("截屏文件"));
    const QString mine = m_programDir.filePath(QStringLiteral("mine"));
    QDir().mkpath(mine);
    struct Case {
        QByteArray config;
        QString folder;
        const char* suffix;
        const char* format;  // what identify says
    };
    // The cases vary Path (empty, plain, with a trailing slash) and the letter case of Method and
    // Mode. Each row gives the folder, file suffix and format the test expects.
    const Case cases[] = {
        {"[Save]\nMethod=auto\nPath=\nMode=bmp\n", shots, ".jpg", "JPEG"},
        {"[Save]\nMethod=Auto\nPath=" + QFile::encodeName(mine) + "\nMode=BMP\n", mine, ".bmp", "BMP3"},
        {"[Save]\nMethod=auto\nPath=" + QFile::encodeName(mine) + "/\nMode=png\n", mine, ".jpg", "JPEG"},
    };
    minimise();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.toStdString());
        for (const QString& f : filesIn(c.folder)) {
            QFile::remove(QDir(c.folder).filePath(f));
        }
        writeConfig(c.config);
        // The board is shrunk before each round, so waitForPicture sees the new capture instead of
        // the previous one.
        m_window->board().setPixelSize(QSize(2, 2));
        press("F10");
        ASSERT_TRUE(waitForPicture(QSize(1920, 1080)));
        ASSERT_TRUE(waitUntil([&] { return filesIn(c.folder).size() == 1; }));
        const QString name = filesIn(c.folder).constFirst();
        // The file name must be a date and time stamp of the form YYYY-MM-DD_hh-mm-ss followed by
        // the expected suffix, with nothing else.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})") +
                                       QRegularExpression::escape(QString::fromUtf8(c.suffix)) +
                                       QStringLiteral("$"))
                        .match(name)
                        .hasMatch())
            << name.toStdString();
        // identify prints the image's format, width and height, read from the file itself rather
        // than from its suffix.
        EXPECT_EQ(run(QStringLiteral("/usr/bin/identify"),
                      {QStringLiteral("-format"), QStringLiteral("%m %w %h"), QDir(c.folder).filePath(name)}),
                  QStringLiteral("%1 1920 1080").arg(QString::fromUtf8(c.format)));
        EXPECT_TRUE(m_window->isMinimized());
    }
}

TEST_F(CaptureOnX11, AMissingAutoSaveFolderLosesNothingButTheFile) {
    writeConfig("[Save]\nMethod=auto\nPath=/nonexistent/pixvane\nMode=jpg\n");
    minimise();
    press("F10");
    ASSERT_TRUE(waitForPicture(QSize(1920, 1080)));
    EXPECT_TRUE(m_window->isMinimized());
    // The program must not create the missing folder; the capture still reaches the board.
    EXPECT_FALSE(QDir(QStringLiteral("/nonexistent/pixvane")).exists());
}

TEST_F(CaptureOnX11, ManualModeBringsAMaximisedWindowBackToNormal) {
    m_window->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(waitUntil([&] { return m_window->isMaximized(); }));
    // The board size is checked right after the command, so the full-screen capture must finish
    // synchronously.
    m_window->run(Command::CaptureFullScreen);
    EXPECT_EQ(m_window->board().size(), QSize(1920, 1080));
    EXPECT_TRUE(waitUntil(
        [&] { return !m_window->isMaximized() && !m_window->isMinimized() && m_window->isVisible(); }));
    // In manual mode, nothing is written to the default screenshot folder.
    EXPECT_TRUE(filesIn(m_programDir.filePath(QStringLiteral("截屏文件"))).isEmpty());
}

TEST_F(CaptureOnX11, ToolbarWindowCaptureTakesTheWindowBehindAndComesBack) {
    m_window->onToolbarClick(4);
    const QSize taken = m_window->board().size();
    EXPECT_NE(taken, QSize(2, 2));
    // The picture must be of the window behind, not of the main window itself.
    EXPECT_NE(taken, m_window->frameGeometry().size()) << "not the main window itself";
    EXPECT_TRUE(waitUntil([&] { return !m_window->isMinimized() && m_window->isVisible(); }));
}

}  // namespace
}  // namespace pixvane
