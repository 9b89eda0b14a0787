// The X11 services on a real server.
#include "x11/active_window.h"
#include "x11/global_hotkeys.h"
#include "x11/screen_grabber.h"
#include "support/x11_helpers.h"

#include <QSignalSpy>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using namespace testing_x11;

TEST(ScreenGrabber, ShmAndPlainGrabsAgreeAndOffScreenPartsAreBlack) {
    ScreenGrabber shm;
    ScreenGrabber plain(ScreenGrabber::Mode::PlainOnly);
    ASSERT_TRUE(shm.isValid() && plain.isValid());
    EXPECT_TRUE(shm.usesShm());
    EXPECT_FALSE(plain.usesShm());
    EXPECT_EQ(shm.screenSize(), QSize(1920, 1080));

    QImage a;
    QImage b;
    const QRect inside(100, 50, 333, 77);
    ASSERT_TRUE(shm.grab(inside, a));
    ASSERT_TRUE(plain.grab(inside, b));
    EXPECT_EQ(a, b);

    // Hanging over the bottom-right corner: the part outside is black, the
    // part inside is the screen.
    QImage corner;
    ASSERT_TRUE(shm.grab(QRect(1900, 1070, 50, 30), corner));
    ASSERT_EQ(corner.size(), QSize(50, 30));
    EXPECT_EQ(corner.pixel(49, 29), qRgb(0, 0, 0));
    QImage onScreen;
    ASSERT_TRUE(plain.grab(QRect(1900, 1070, 20, 10), onScreen));
    EXPECT_EQ(corner.copy(0, 0, 20, 10), onScreen);

    QImage outside;
    ASSERT_TRUE(shm.grab(QRect(-500, -500, 10, 10), outside));
    EXPECT_EQ(outside.pixel(5, 5), qRgb(0, 0, 0));
}

TEST(ActiveWindow, AStaleWindowIsRefusedWithoutACrash) {
    WindowRect rect;
    EXPECT_FALSE(GetWindowRect(0x3fffff0, rect));  // no such window
    EXPECT_TRUE(rect.isEmpty());
    EXPECT_FALSE(GetWindowRect(XCB_WINDOW_NONE, rect));
}

TEST(GlobalHotkeys, ABareKeyArrivesWithLocksOnAndIsRefusedToASecondClient) {
    GlobalHotkeys first;
    const int f10 = first.registerHotkey(XK_F10);
    const int f5 = first.registerHotkey(XK_F5);
    ASSERT_NE(f10, 0);
    ASSERT_NE(f5, 0);
    EXPECT_NE(f10, f5);

    GlobalHotkeys second;
    EXPECT_EQ(second.registerHotkey(XK_F10), 0) << "a held key is refused, not silently shared";

    QSignalSpy spy(&first, &GlobalHotkeys::pressed);
    xdotool({QStringLiteral("key"), QStringLiteral("F10")});
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), f10);

    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("F5")});
    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), f5);

    // Modified keys are not ours.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F10")});
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 0);

    first.releaseHotkey(f10);
    EXPECT_NE(second.registerHotkey(XK_F10), 0) << "released keys are free again";
}

}  // namespace
}  // namespace pixvane
