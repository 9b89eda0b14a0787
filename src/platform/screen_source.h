#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace pixvane {

enum class GrabStatus {
    Ok,
    // The display's pixel layout is one we do not convert (an 8-bit palette,
    // say); `ScreenSource::depth()` tells which.
    UnsupportedDepth,
    // No display, or the server refused.
    Failed,
};

// One capture of the whole screen by a ScreenFeed.
struct ScreenFrame {
    // Rows of 32-bit pixels 0xffRRGGBB, top row first, valid until the next
    // capture.
    const std::uint8_t* bits = nullptr;
    std::size_t bytesPerLine = 0;
    QSize size;
    // The parts that may differ from the previous capture. Everywhere else
    // the pixels are known to be unchanged.
    std::vector<QRect> changed;
};

// How much of the screen a capture reads.
enum class CaptureScope {
    // What the desktop says was drawn on since the last capture; all of it
    // where the desktop cannot tell.
    Changes,
    // All of the screen, whatever the desktop says. The first capture of a
    // feed must ask for it: nothing is known before.
    Whole,
};

// Captures the whole screen again and again for the recorder. A feed may know
// which parts of the screen were drawn on since its last capture, and then
// reads only those, unless asked for the whole screen.
class ScreenFeed {
  public:
    virtual ~ScreenFeed() = default;
    virtual GrabStatus capture(ScreenFrame& frame, CaptureScope scope) = 0;
    // Once the desktop has ended what it was giving (the user stopped
    // sharing the screen), why, for the user; empty otherwise.
    virtual QString whyEnded() const { return {}; }
};

// One monitor's share of the screen, on desktops that show a window over
// one monitor at a time.
struct ScreenPart {
    QRect pixels;     // in the screen's pixels
    QString monitor;  // the desktop's name for it, as QScreen::name() gives it
};

// The active window as a desktop lets a program have it: where it is (to be
// cut from the screen), or its picture, or neither.
struct ActiveWindowLookup {
    std::optional<QRect> rectangle;
    QImage picture;
    // Neither can be had on this desktop; for the user, with what to do
    // instead.
    QString unavailable;
};

// Where the captures read the screen. The X11 implementation lives in x11/;
// widget tests use a fake and never touch $DISPLAY. One source is used by one
// thread: the recorder makes its own through the factory.
class ScreenSource {
  public:
    virtual ~ScreenSource() = default;

    // The size the screen had when the source was made.
    virtual QSize screenSize() const = 0;
    // The size the screen has now, asked of the display each time: a
    // resolution change shows here first. Empty when it cannot be read.
    virtual QSize currentScreenSize() = 0;
    // Bits per pixel of colour the screen shows (24 on most desktops).
    virtual int depth() const = 0;
    // The screen area `area` (screen coordinates) as Format_RGB32 of the
    // area's size; the parts outside the screen are black.
    virtual GrabStatus grab(const QRect& area, QImage& out) = 0;
    // The whole screen at the size it has now: a monitor plugged in since
    // the source was made is in the picture.
    virtual GrabStatus grabScreen(QImage& out);
    virtual std::optional<QPoint> pointerPosition() = 0;
    // The outer rectangle (frame and caption included) of the window the user
    // has active; none when no window is active or it has just gone away.
    virtual std::optional<QRect> activeWindowRect() = 0;
    // What a window capture takes: the active window's rectangle unless
    // the desktop works otherwise.
    virtual ActiveWindowLookup activeWindow() { return {activeWindowRect(), {}, {}}; }
    // Each monitor's share, where a window covers one monitor only; empty
    // where one window can cover the whole screen.
    virtual std::vector<ScreenPart> monitorParts() { return {}; }
    // How a picture of the whole screen leaves our top-level window
    // `window` out, asked before the picture is taken.
    enum class OutOfPicture {
        // Hidden, and shown again afterwards: what lay under it shows.
        Hide,
        // Moved off the screen by the desktop now; putBack brings it back.
        MovedAway,
        // Nowhere on the screen anyway (on a workspace no monitor shows).
        AlreadyOut,
        // In the picture, as the user sees it: hiding it would rearrange
        // the other windows (a tile of a tiling desktop), and the picture
        // would show a layout never on the screen.
        StaysIn,
    };
    virtual OutOfPicture leaveOutOfPicture(const QWindow& window) {
        (void)window;
        return OutOfPicture::Hide;
    }
    // After MovedAway: `window` goes back exactly where it was.
    virtual void putBack(const QWindow& window) { (void)window; }
    // The top-level window `window` of ours, hidden a moment ago, is about
    // to be shown again. Where the desktop keeps a "start minimised" hint
    // that the toolkit set when minimising the window and never cleared
    // after the user restored it (X11), the hint is cleared, so that the
    // window comes back as the user left it.
    virtual void beforeShowingAgain(quintptr window) { (void)window; }
    // Gets the screen ready to be recorded, before anything is written: a
    // desktop may first ask the user which monitor to share. Empty when
    // ready; otherwise why not, for the user (refused, not offered).
    virtual QString prepareRecording() { return {}; }
    // A feed of whole-screen captures, used by the thread that uses this
    // source. This one grabs the whole screen every time and reports all of
    // it as changed.
    virtual std::unique_ptr<ScreenFeed> openFeed();
};

using ScreenSourceFactory = std::function<std::unique_ptr<ScreenSource>()>;

}  // namespace pixvane
