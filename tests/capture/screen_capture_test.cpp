// The captures alone, on the offscreen platform: a picture for a screen,
// keys the test presses, a host that only notes what it was asked, and the
// pictures the captures report.
#include "capture/screen_capture.h"

#include "capture/capture_host.h"
#include "capture/region_overlay.h"
#include "capture/selection_loupe.h"
#include "support/fake_desktop.h"
#include "support/places.h"
#include "support/same_pixels.h"
#include "widgets/drawing_board.h"

#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pixvane {
namespace {

// A capture host that only notes its calls in the shared log: "aside" for stepAside, which always
// agrees by returning true, and "back" for comeBack, so host calls and fixture entries interleave
// in one order.
class NotingHost : public CaptureHost {
  public:
    explicit NotingHost(std::vector<std::string>& log) : m_log(log) {}
    bool stepAside() override {
        m_log.push_back("aside");
        return true;
    }
    void comeBack() override { m_log.push_back("back"); }

  private:
    // A reference, so the vector must outlive the host; in the fixture m_log is declared before
    // m_host and is therefore built first.
    std::vector<std::string>& m_log;
};

// Every signal of the capture, each host call and each screen read is appended to one log, so a
// test can check their exact order as well as the pictures and reasons reported.
class ScreenCaptureTest : public testing::Test {
  protected:
    static QImage fakeScreen() { return patternedScreen(); }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Called before the fake screen is read, so "grab" in the log shows when the screen was
        // read relative to the host stepping aside and coming back.
        m_screen.beforeGrab = [this] { m_log.push_back("grab"); };
        QObject::connect(
            &m_capture, &ScreenCapture::captured, [this](const QImage& picture, CaptureKind how) {
                m_log.push_back("captured");
                m_pictures.push_back({picture, how});
                // True only when, at the moment captured fires, an overlay still exists but is
                // already hidden.
                m_overlayWhenCaptured = m_capture.overlay() != nullptr && !m_capture.overlay()->isVisible();
            });
        QObject::connect(&m_capture, &ScreenCapture::failed, [this](const QString& reason) {
            m_log.push_back("failed");
            m_reasons.push_back(reason);
        });
        QObject::connect(&m_capture, &ScreenCapture::regionCaptureStarted,
                         [this] { m_log.push_back("started"); });
        QObject::connect(&m_capture, &ScreenCapture::cancelled, [this] { m_log.push_back("cancelled"); });
        QObject::connect(&m_capture, &ScreenCapture::noActiveWindow,
                         [this] { m_log.push_back("no window"); });
    }
    // Removes any overlay a test left open.
    void TearDown() override { m_capture.destroyOverlay(); }

    RegionOverlay* overlay() const { return m_capture.overlay(); }
    QWidget* overlayBoard() const { return &overlay()->board(); }
    // True when any active hotkey entry is for key; an entry's second member carries the key.
    bool held(Qt::Key key) const {
        return std::any_of(m_hotkeys.active.begin(), m_hotkeys.active.end(),
                           [key](const auto& entry) { return entry.second.key == key; });
    }
    // Press, one move to the midpoint and release, so the overlay sees a move between press and
    // release; from (300,200) to (100,50) the move goes to (200,125).
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(overlayBoard(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(overlayBoard(), (from + to) / 2);
        QTest::mouseRelease(overlayBoard(), Qt::LeftButton, Qt::NoModifier, to);
    }

    struct Reported {
        QImage picture;
        CaptureKind how;
    };
    QTemporaryDir m_dir;
    std::vector<std::string> m_log;
    NotingHost m_host{m_log};
    FakeScreenSource m_screen{fakeScreen()};
    FakeHotkeySource m_hotkeys;
    // Members are built in declaration order, and each one this constructor uses is declared above
    // it, m_dir included for placesBeside(m_dir.path()).
    ScreenCapture m_capture{m_host, m_screen, m_hotkeys, placesBeside(m_dir.path())};
    std::vector<Reported> m_pictures;
    std::vector<QString> m_reasons;
    bool m_overlayWhenCaptured = false;
};

using Log = std::vector<std::string>;

TEST_F(ScreenCaptureTest, TheWholeScreenIsTakenWithTheHostAsideAndReportedOnceItIsBack) {
    m_capture.CaptureFullScreen();
    // The host steps aside before the screen is read and comes back before captured is emitted.
    EXPECT_EQ(m_log, (Log{"aside", "grab", "back", "captured"}));
    ASSERT_EQ(m_pictures.size(), 1u);
    EXPECT_EQ(m_pictures[0].how, CaptureKind::FullScreen);
    EXPECT_TRUE(samePixels(m_pictures[0].picture, fakeScreen()));
    EXPECT_FALSE(m_capture.isBusy());
}

TEST_F(ScreenCaptureTest, TheActiveWindowIsItsOuterRectangleAndTheHostStaysWhereItIs) {
    struct Case {
        const char* what;
        std::optional<QRect> active;
        Log expected;
        QImage picture;
    };
    // The window's picture is the screen's pixels at x 10 to 39 and y 20 to 59; a zero-width
    // rectangle counts as no window, and no case asks the host to step aside.
    const Case cases[] = {
        {"inside the screen", QRect(10, 20, 30, 40), {"grab", "captured"}, fakeScreen().copy(10, 20, 30, 40)},
        {"no window active: nothing", std::nullopt, {"no window"}, QImage()},
        {"an empty rectangle: nothing", QRect(5, 5, 0, 10), {"no window"}, QImage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        m_pictures.clear();
        m_screen.activeWindow = c.active;
        m_capture.CaptureActiveWindow();
        EXPECT_EQ(m_log, c.expected);
        if (!c.picture.isNull()) {
            ASSERT_EQ(m_pictures.size(), 1u);
            EXPECT_EQ(m_pictures[0].how, CaptureKind::ActiveWindow);
            EXPECT_TRUE(samePixels(m_pictures[0].picture, c.picture));
        }
    }
}

TEST_F(ScreenCaptureTest, AScreenThatCannotBeReadIsReportedWithItsDepthAndNoPicture) {
    // The fake source refuses screens of depth 8; the reason must then contain "8 位".
    m_screen.refuseDepth(8);
    m_screen.activeWindow = QRect(0, 0, 10, 10);
    struct Case {
        const char* what;
        std::function<void()> start;
        Log expected;
    };
    // Each way still reads the screen once, and then reports failure instead of a picture; only
    // full screen steps the host aside, and it comes back before failed.
    const Case cases[] = {
        {"full screen: the host comes back",
         [&] { m_capture.CaptureFullScreen(); },
         {"aside", "grab", "back", "failed"}},
        {"active window", [&] { m_capture.CaptureActiveWindow(); }, {"grab", "failed"}},
        {"region", [&] { m_capture.BeginRegionCapture(); }, {"started", "grab", "failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        m_reasons.clear();
        c.start();
        EXPECT_EQ(m_log, c.expected);
        ASSERT_EQ(m_reasons.size(), 1u);
        EXPECT_TRUE(m_reasons[0].contains(QStringLiteral("8 位"))) << m_reasons[0].toStdString();
        EXPECT_EQ(overlay(), nullptr);
    }
    EXPECT_TRUE(m_pictures.empty());
}

TEST_F(ScreenCaptureTest, ARegionIsTheInsideOfTheDraggedRectangleReportedBeforeTheOverlayGoes) {
    m_capture.BeginRegionCapture();
    // Region capture reads the screen at once and never asks the host to step aside.
    EXPECT_EQ(m_log, (Log{"started", "grab"})) << "the screen is frozen at once, the host left alone";
    ASSERT_NE(overlay(), nullptr);
    ASSERT_TRUE(overlay()->isVisible());
    EXPECT_TRUE(held(Qt::Key_Escape)) << "Escape is held while selecting";
    EXPECT_TRUE(held(Qt::Key_Left) && held(Qt::Key_Down)) << "and the arrow keys";

    // Dragged up and to the left: the release point is the other corner.
    drag(QPoint(300, 200), QPoint(100, 50));
    ASSERT_EQ(m_pictures.size(), 1u);
    EXPECT_EQ(m_pictures[0].how, CaptureKind::Region);
    // The drag spans x 100 to 300 and y 50 to 200, and two pixels at each edge belong to the
    // outline: 200 − 4 = 196 wide from 102, and 150 − 4 = 146 high from 52.
    EXPECT_TRUE(samePixels(m_pictures[0].picture, fakeScreen().copy(102, 52, 196, 146)));
    EXPECT_TRUE(m_overlayWhenCaptured) << "hidden, not yet destroyed";
    EXPECT_EQ(overlay(), nullptr);
    // Once the selection ends, no hotkey registrations remain.
    EXPECT_TRUE(m_hotkeys.active.empty()) << "Escape and the arrows given back";
}

// Over a picture of one colour, grey above all, where a grey outline would
// vanish: while dragging, the outside is shaded, one ring of the outline
// stands out, and the inside is the frozen screen's own pixels.
TEST(RegionSelection, TheSelectionStandsOutOverAnyPictureAndTheInsideStaysAsItWas) {
    // Mid grey, white, black and one blue; each colour gets its own 400 × 300 screen and its own
    // capture.
    for (const QColor colour :
         {QColor(128, 128, 128), QColor(255, 255, 255), QColor(0, 0, 0), QColor(40, 90, 200)}) {
        SCOPED_TRACE(colour.name().toStdString());
        QImage screen(400, 300, QImage::Format_RGB32);
        screen.fill(colour);
        QTemporaryDir dir;
        std::vector<std::string> log;
        NotingHost host(log);
        FakeScreenSource source(screen);
        FakeHotkeySource keys;
        ScreenCapture capture(host, source, keys, placesBeside(dir.path()));
        capture.BeginRegionCapture();
        ASSERT_NE(capture.overlay(), nullptr);
        DrawingBoard& board = capture.overlay()->board();
        QTest::mousePress(&board, Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
        QTest::mouseMove(&board, QPoint(300, 200));
        // Read mid-drag, after the move and before any release, so the shown board still carries
        // the band.
        const QImage shown = board.content();

        // Sum of absolute channel differences from the fill colour, 0 to 765; over grey 128, pure
        // white gives 3 × 127 = 381 and black gives 3 × 128 = 384, both above 300.
        const auto contrast = [&colour](QRgb pixel) {
            return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
                   std::abs(qBlue(pixel) - colour.blue());
        };
        // Along every side, at least one of the margin's two rings stands out.
        for (const auto& [outer, inner] : {std::pair{QPoint(200, 80), QPoint(200, 81)},
                                           {QPoint(200, 200), QPoint(200, 199)},
                                           {QPoint(100, 150), QPoint(101, 150)},
                                           {QPoint(300, 150), QPoint(299, 150)}}) {
            // For the top edge the outer ring is row 80, the press row, and the inner ring is row
            // 81; the other sides mirror this.
            EXPECT_GE(std::max(contrast(shown.pixel(outer)), contrast(shown.pixel(inner))), 300)
                << outer.x() << "," << outer.y();
        }
        // The outside shaded, unless there is nothing darker than black.
        if (colour != QColor(0, 0, 0)) {
            // Each point is outside the selection, which spans x 100 to 300 and y 80 to 200.
            for (const QPoint outside : {QPoint(10, 10), QPoint(350, 250), QPoint(200, 40)}) {
                // At least 31 grey levels darker than the fill colour.
                EXPECT_LT(qGray(shown.pixel(outside)), qGray(colour.rgb()) - 30)
                    << outside.x() << "," << outside.y();
            }
        }
        // The same two-pixel margin: 200 − 4 = 196 wide and 120 − 4 = 116 high, from (102, 82).
        EXPECT_TRUE(samePixels(shown.copy(102, 82, 196, 116), screen.copy(102, 82, 196, 116)))
            << "the inside as it was";
        // Ends the selection before the next colour.
        QTest::mouseRelease(&board, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    }
}

TEST_F(ScreenCaptureTest, ASelectionEndsWithoutAPictureOnRightClickEscapeOrAClick) {
    struct Case {
        const char* what;
        std::function<void()> end;
    };
    // The 4 × 4 drag leaves 4 − 4 = 0 pixels inside the two-pixel outline, so it ends like a
    // cancel.
    const Case cases[] = {
        {"right button",
         [&] { QTest::mouseRelease(overlayBoard(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5)); }},
        {"Escape", [&] { ASSERT_TRUE(m_hotkeys.press(Qt::Key_Escape)); }},
        {"a click: nothing inside the outline", [&] { drag(QPoint(50, 50), QPoint(54, 54)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        m_capture.BeginRegionCapture();
        ASSERT_NE(overlay(), nullptr);
        c.end();
        // The host is asked to come back though region capture never asked it to step aside.
        EXPECT_EQ(m_log, (Log{"started", "grab", "back", "cancelled"}));
        EXPECT_EQ(overlay(), nullptr);
        EXPECT_TRUE(m_hotkeys.active.empty());
    }
    EXPECT_TRUE(m_pictures.empty());
}

TEST_F(ScreenCaptureTest, ArrowKeysMoveTheCornerByAPixelAndTheLoupeNeverReachesThePicture) {
    m_capture.BeginRegionCapture();
    ASSERT_NE(overlay(), nullptr);
    const SelectionLoupe& loupe = overlay()->loupe();
    QTest::mousePress(overlayBoard(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QCursor::setPos(150, 120);
    QTest::mouseMove(overlayBoard(), QPoint(150, 120));
    // From (100,100) to (150,120): 50 − 4 = 46 by 20 − 4 = 16, the inside of the outline.
    EXPECT_EQ(loupe.sizeText(), QStringLiteral("46 × 16"));
    const QRgb under = fakeScreen().pixel(150, 120);
    // The mask drops alpha; the RGB is written as six zero-padded uppercase hex digits after '#'.
    EXPECT_EQ(loupe.colourText(),
              QStringLiteral("#%1").arg(under & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper());
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_Right));
    EXPECT_EQ(loupe.sizeText(), QStringLiteral("47 × 16")) << "one pixel to the right";
    ASSERT_TRUE(m_hotkeys.press(Qt::Key_Down));
    EXPECT_EQ(loupe.sizeText(), QStringLiteral("47 × 17"));
    // The arrows move the cursor as well as the corner, one pixel each.
    EXPECT_EQ(QCursor::pos(), QPoint(151, 121));
    // Kept inside the screen near its corner.
    QCursor::setPos(639, 479);
    QTest::mouseMove(overlayBoard(), QPoint(639, 479));
    // Near the bottom-right corner, the magnifier's rectangle lies wholly within the overlay.
    EXPECT_TRUE(overlay()->rect().contains(loupe.magnifierRect()));

    QTest::mouseRelease(overlayBoard(), Qt::LeftButton, Qt::NoModifier, QPoint(151, 121));
    ASSERT_EQ(m_pictures.size(), 1u);
    // The release at (151,121) gives the last size shown, 47 × 17, taken from (102,102).
    EXPECT_TRUE(samePixels(m_pictures[0].picture, fakeScreen().copy(102, 102, 47, 17)))
        << "the picture is the frozen screen, without the loupe";
}

TEST_F(ScreenCaptureTest, WhereNoKeysCanBeHeldTheOverlayItselfNudgesAndCancels) {
    // No keys can be held here, so the overlay's own key events must do the nudging and the
    // cancelling.
    m_hotkeys.systemKeys = false;
    m_capture.BeginRegionCapture();
    ASSERT_NE(overlay(), nullptr);
    EXPECT_TRUE(m_hotkeys.active.empty());
    const SelectionLoupe& loupe = overlay()->loupe();
    QTest::mousePress(overlayBoard(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QCursor::setPos(150, 120);
    QTest::mouseMove(overlayBoard(), QPoint(150, 120));
    QTest::keyClick(overlay(), Qt::Key_Right);
    EXPECT_EQ(loupe.sizeText(), QStringLiteral("47 × 16"));
    QTest::keyClick(overlay(), Qt::Key_Down, Qt::ShiftModifier);
    // Shift makes the step ten pixels: 16 + 10 = 26.
    EXPECT_EQ(loupe.sizeText(), QStringLiteral("47 × 26")) << "ten pixels with Shift";
    m_log.clear();
    QTest::keyClick(overlay(), Qt::Key_Escape);
    // Escape reaches the overlay directly, and the host is still asked to come back.
    EXPECT_EQ(m_log, (Log{"back", "cancelled"}));
    EXPECT_TRUE(m_pictures.empty());
}

TEST_F(ScreenCaptureTest, OneOverlayPerMonitorEachShowingItsShareAndGivingItsPixels) {
    // Two monitors side by side; the second holds more pixels per
    // interface pixel on a real desktop, here it is only its share.
    m_screen.parts = {ScreenPart{QRect(0, 0, 320, 480), QStringLiteral("LEFT")},
                      ScreenPart{QRect(320, 0, 320, 480), QStringLiteral("RIGHT")}};
    m_capture.BeginRegionCapture();
    ASSERT_EQ(m_capture.overlays().size(), 2u);
    RegionOverlay& right = *m_capture.overlays()[1];
    // The right overlay's background is the screen's columns 320 onwards.
    EXPECT_TRUE(samePixels(right.board().backgroundPicture(), fakeScreen().copy(320, 0, 320, 480)));
    QWidget* board = &right.board();
    // Positions are local to the right board: press (10,20) is (330,20) on the screen and release
    // (50,60) is (370,60).
    QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseMove(board, QPoint(30, 40));
    QTest::mouseRelease(board, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    ASSERT_EQ(m_pictures.size(), 1u);
    // With the two-pixel margin: (332,22), and 40 − 4 = 36 each way.
    EXPECT_TRUE(samePixels(m_pictures[0].picture, fakeScreen().copy(332, 22, 36, 36)))
        << "the right monitor's pixels, inside the outline";
    EXPECT_TRUE(m_capture.overlays().empty()) << "both overlays go";
}

TEST_F(ScreenCaptureTest, DuringASelectionTheOtherCapturesTakeTheFrozenScreen) {
    m_capture.BeginRegionCapture();
    ASSERT_NE(overlay(), nullptr);
    RegionOverlay* first = overlay();
    // Counted so the second start can be shown to register nothing new.
    const std::size_t registered = m_hotkeys.registrations.size();
    // Again: the overlay stays and the screen is frozen anew.
    m_capture.BeginRegionCapture();
    EXPECT_EQ(overlay(), first);
    EXPECT_EQ(m_hotkeys.registrations.size(), registered) << "Escape and the arrows are taken once";

    // A drag under way: the picture is the frozen screen without the band.
    QTest::mousePress(overlayBoard(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(overlayBoard(), QPoint(200, 200));
    m_log.clear();
    m_capture.CaptureFullScreen();
    // No "grab": the full screen comes from the picture frozen at the start of the selection, with
    // the host still stepped aside and brought back around it.
    EXPECT_EQ(m_log, (Log{"aside", "back", "captured"})) << "nothing read from the live screen";
    ASSERT_EQ(m_pictures.size(), 1u);
    // The whole frozen screen, without the band the drag was drawing.
    EXPECT_TRUE(samePixels(m_pictures[0].picture, fakeScreen()));
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_TRUE(m_hotkeys.active.empty());
}

}  // namespace
}  // namespace pixvane
