// The X11 services on a real server.
#include "support/x11_helpers.h"
#include "x11/active_window.h"
#include "x11/global_hotkeys.h"
#include "x11/screen_grabber.h"
#include "x11/xcb_handles.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace pixvane {
namespace {

using namespace testing_x11;

// With no arguments the grabber is expected to use shared memory on the default display, here a
// 1920x1080 screen.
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
    ASSERT_EQ(shm.grab(inside, a), GrabStatus::Ok);
    ASSERT_EQ(plain.grab(inside, b), GrabStatus::Ok);
    // Both paths must produce identical images for an on-screen rectangle.
    EXPECT_EQ(a, b);

    // Hanging over the bottom-right corner: the part outside is black, the
    // part inside is the screen.
    QImage corner;
    // The rectangle spans x 1900 to 1949 and y 1070 to 1099, so only its top-left 20x10 lies on
    // the 1920x1080 screen.
    ASSERT_EQ(shm.grab(QRect(1900, 1070, 50, 30), corner), GrabStatus::Ok);
    ASSERT_EQ(corner.size(), QSize(50, 30));
    EXPECT_EQ(corner.pixel(49, 29), qRgb(0, 0, 0));
    QImage onScreen;
    ASSERT_EQ(plain.grab(QRect(1900, 1070, 20, 10), onScreen), GrabStatus::Ok);
    // The on-screen 20x10 part must match a plain grab of the same area.
    EXPECT_EQ(corner.copy(0, 0, 20, 10), onScreen);

    QImage outside;
    // A rectangle wholly off screen still succeeds, and it comes back black rather than as an
    // error.
    ASSERT_EQ(shm.grab(QRect(-500, -500, 10, 10), outside), GrabStatus::Ok);
    EXPECT_EQ(outside.pixel(5, 5), qRgb(0, 0, 0));
}

TEST(ActiveWindow, AStaleWindowIsRefusedWithoutACrash) {
    XConnection x;
    WindowRect rect;
    EXPECT_FALSE(outerRectangle(x, 0x3fffff0, rect));  // no such window
    // A failed lookup leaves the rectangle empty.
    EXPECT_TRUE(rect.isEmpty());
    // The none window is refused as well.
    EXPECT_FALSE(outerRectangle(x, XCB_WINDOW_NONE, rect));
}

TEST(GlobalHotkeys, ABareKeyArrivesWithLocksOnAndIsRefusedToASecondClient) {
    GlobalHotkeys first;
    // Nonzero on success, zero on refusal, and a different identifier for each registration.
    const int f10 = first.registerHotkey(Qt::Key_F10);
    const int f5 = first.registerHotkey(Qt::Key_F5);
    ASSERT_NE(f10, 0);
    ASSERT_NE(f5, 0);
    EXPECT_NE(f10, f5);

    GlobalHotkeys second;
    // The key grab is exclusive across clients.
    EXPECT_EQ(second.registerHotkey(Qt::Key_F10), 0) << "a held key is refused, not silently shared";

    QSignalSpy spy(&first, &GlobalHotkeys::pressed);
    xdotool({QStringLiteral("key"), QStringLiteral("F10")});
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), f10);

    // Pressing F5 with Caps Lock on shows that the lock state does not stop the press from
    // arriving.
    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
    xdotool({QStringLiteral("key"), QStringLiteral("F5")});
    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), f5);

    // Modified keys are not ours, unless asked for.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F10")});
    // A fixed wait, since the absence of a signal cannot be polled for.
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 0);
    const int ctrlShiftF3 = first.registerHotkey(Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(ctrlShiftF3, 0);
    // Bare F3 first, then the chord; the extra wait after the first signal would catch a second
    // signal from the bare press.
    xdotool({QStringLiteral("key"), QStringLiteral("F3")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+F3")});
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    QTest::qWait(200);
    ASSERT_EQ(spy.count(), 1) << "bare F3 is not ctrl+shift+F3";
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), ctrlShiftF3);

    // Releasing gives up the server grab, so another client can take the key.
    first.releaseHotkey(f10);
    EXPECT_NE(second.registerHotkey(Qt::Key_F10), 0) << "released keys are free again";
}

TEST(GlobalHotkeys, AKeyIsKeptWhenAnotherProgramHoldsOnlyItsCapsLockVariant) {
    // Another client takes Caps Lock + F9 only.
    XConnection other;
    ASSERT_TRUE(other.isValid());
    // Finds F9's keycode as any client would and uses the first code listed.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other.get());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_F9);
    ASSERT_NE(codes, nullptr);
    const xcb_keycode_t f9 = codes[0];
    std::free(codes);
    xcb_key_symbols_free(symbols);
    // A checked grab of F9 with only the Lock modifier, so any failure shows up as an error here.
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(other.get(), xcb_grab_key_checked(other.get(), 0, other.root(), XCB_MOD_MASK_LOCK,
                                                            f9, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    ASSERT_FALSE(error);

    GlobalHotkeys ours;
    // The Lock-only grab held elsewhere must not make our grab of the plain key fail.
    const int identifier = ours.registerHotkey(Qt::Key_F9);
    ASSERT_NE(identifier, 0) << "the plain key is still ours to take";
    QSignalSpy spy(&ours, &GlobalHotkeys::pressed);
    xdotool({QStringLiteral("key"), QStringLiteral("F9")});
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), identifier);
    ours.releaseHotkey(identifier);
}

}  // namespace
}  // namespace pixvane
