// The recorder's screen feed from a PipeWire video stream, read from the
// stand-in desktop of support/stand_in_pipewire.h.
#include "wayland/pipewire_feed.h"

#include "support/qt_printers.h"
#include "support/stand_in_pipewire.h"

#include <QRegion>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// These are defined at global scope, beside the Qt types, so googletest's printer finds them by
// argument-dependent lookup and failure messages show coordinates rather than raw bytes.
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
// A region prints as the list of rectangles it is stored as.
inline void PrintTo(const QRegion& region, std::ostream* os) {
    *os << '{';
    for (const QRect& r : region) {
        *os << ' ' << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
    }
    *os << " }";
}

namespace pixvane {
namespace {

using namespace std::chrono_literals;

// Where `frame` differs from `expected`, for a failure message; empty where
// they are the same.
std::string differences(const ScreenFrame& frame, const Picture& expected) {
    // A frame of another size, or with no pixel memory, is not compared pixel by pixel.
    if (frame.size != expected.size || frame.bits == nullptr) {
        return "not the picture's size";
    }
    int count = 0;
    std::string first;
    for (int y = 0; y < frame.size.height(); ++y) {
        for (int x = 0; x < frame.size.width(); ++x) {
            std::uint32_t got = 0;
            // Each pixel is 4 bytes; rows start bytesPerLine apart, so padding at row ends is
            // skipped. memcpy reads the 32-bit value without assuming alignment, and it is
            // compared with Picture::at.
            std::memcpy(&got, frame.bits + y * frame.bytesPerLine + x * std::size_t{4}, 4);
            // `count++ == 0` holds only for the first differing pixel in row order. So `first`
            // describes that pixel, while count goes on counting all of them.
            if (got != expected.at(x, y) && count++ == 0) {
                first = QStringLiteral("first at (%1, %2): %3 instead of %4")
                            .arg(x)
                            .arg(y)
                            .arg(got, 8, 16, QLatin1Char('0'))
                            .arg(expected.at(x, y), 8, 16, QLatin1Char('0'))
                            .toStdString();
            }
        }
    }
    // An empty string means equal, which lets tests write EXPECT_EQ(…, "") and see the explanation
    // on failure.
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ, " + first;
}

// Rectangles are merged into one area, so lists that split or overlap the same pixels compare
// equal.
QRegion regionOf(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& r : rects) {
        region += r;
    }
    return region;
}

// Captures until one gives a frame for which `done` holds (true), or
// fails, or 10 s have passed (false).
bool captureUntil(PipeWireFeed& feed, ScreenFrame& frame, const std::function<bool()>& done) {
    // 1000 tries with a 10 ms sleep each give about 10 s, plus the time the captures take.
    for (int i = 0; i < 1000; ++i) {
        if (feed.capture(frame, CaptureScope::Changes) != GrabStatus::Ok) {
            return false;
        }
        // `done` usually inspects `frame` through a reference captured by the lambda, so it sees
        // the capture just made.
        if (done()) {
            return true;
        }
        QThread::msleep(10);
    }
    return false;
}

// Captures until one fails (true), for up to 10 s.
bool captureFails(PipeWireFeed& feed, ScreenFrame& frame) {
    for (int i = 0; i < 1000; ++i) {
        if (feed.capture(frame, CaptureScope::Changes) != GrabStatus::Ok) {
            return true;
        }
        QThread::msleep(10);
    }
    return false;
}

// Waits until the feed has the pointer of the last picture sent: it has read
// that picture then.
bool waitForPointer(const PipeWireFeed& feed, QPoint at, int tries = 1000) {
    // The feed keeps the last pointer position it read. Seeing the position sent with a picture
    // shows that this picture's buffer was processed.
    for (int i = 0; i < tries; ++i) {
        const std::optional<StreamPointer> pointer = feed.pointer();
        if (pointer && pointer->position == at) {
            return true;
        }
        QThread::msleep(10);
    }
    return false;
}

// Sends a picture and waits until the feed has read it, which the pointer
// sent with it tells. PipeWire hands a reader that lags only the newest
// picture: a test that sends the next one sooner may lose this one.
bool deliver(Producer& desktop, const PipeWireFeed& feed, const Picture& picture, const Sent& sent) {
    // The wait runs only if the send succeeded. Each picture must carry a pointer position that
    // differs from the previous one, or the wait could succeed on the old one.
    return desktop.send(picture, sent) && waitForPointer(feed, sent.pointer);
}

// The first picture may come before the feed's end of the link is running,
// and be lost; desktops keep sending, and so does this.
bool deliverFirst(Producer& desktop, const PipeWireFeed& feed, const Picture& picture, const Sent& sent) {
    // There are up to 10 sends, each waiting 100 × 10 ms, so about 10 s in all before giving up.
    for (int i = 0; i < 10; ++i) {
        if (desktop.send(picture, sent) && waitForPointer(feed, sent.pointer, 100)) {
            return true;
        }
    }
    return false;
}

// Each test gets its own daemon as a member, built before SetUp runs; SetUp stops the test at once
// if it never became ready.
class PipeWireFeedTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_daemon.isReady()) << "the private pipewire daemon did not start"; }

    PrivatePipeWire m_daemon;
};

// This covers four pixel formats, padded and unpadded rows, and the two ways of connecting. The
// frame always comes out with rows of width × 4 bytes and the sent pixel values, whatever the
// buffer's layout. The first capture reports the whole picture as changed, even though the desktop
// named only a 3×3 square.
TEST_F(PipeWireFeedTest, PicturesArriveAsTheyWereSentInEachLayoutADesktopSends) {
    const struct {
        const char* name;
        spa_video_format format;
        int rowPadding;
        bool throughPortalConnection;
    } cases[] = {
        {"BGRx with padded rows", SPA_VIDEO_FORMAT_BGRx, 12, false},
        {"BGRA", SPA_VIDEO_FORMAT_BGRA, 0, true},
        {"RGBx", SPA_VIDEO_FORMAT_RGBx, 0, false},
        {"RGBA with padded rows", SPA_VIDEO_FORMAT_RGBA, 64, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProducerOptions options;
        options.format = c.format;
        options.rowPadding = c.rowPadding;
        Producer desktop(options);
        ASSERT_TRUE(desktop.nodeId());
        // A descriptor from connectToDaemon is the connection a portal would hand over; -1 lets
        // the feed connect on its own.
        PipeWireFeed feed(c.throughPortalConnection ? m_daemon.connectToDaemon() : -1, *desktop.nodeId());
        ASSERT_TRUE(desktop.linkToFeed());
        const Picture sent = pattern(options.size, 1);
        // Its damage is relative to a picture the feed never saw.
        ASSERT_TRUE(deliverFirst(desktop, feed, sent, {{QRect(2, 2, 3, 3)}, QPoint(4, 4)}));

        ScreenFrame frame;
        ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok)
            << feed.endReason().toStdString();
        EXPECT_EQ(differences(frame, sent), "");
        EXPECT_EQ(frame.bytesPerLine, static_cast<std::size_t>(options.size.width()) * 4);
        EXPECT_EQ(regionOf(frame.changed), QRegion(QRect(QPoint(0, 0), options.size)))
            << "all of it, the first time";
        EXPECT_EQ(feed.frameSize(), options.size);
        EXPECT_EQ(feed.endReason(), QString());
    }
}

// Cases decide when the desktop's damage is trusted. "No damage" means nothing is known, so the
// picture is read whole. A sequence step of 2 means one picture was skipped, so earlier changes
// are unknown and the picture is read whole. With Whole asked, the pixels are still read by damage
// but the whole area is reported.
TEST_F(PipeWireFeedTest, OnlyWhatTheDesktopSaysChangedIsReadAndReportedUnlessTheWholeIsAskedFor) {
    const QSize size(61, 37);
    const QRect whole(QPoint(0, 0), size);
    const QRect first(3, 4, 10, 6);
    const QRect second(20, 8, 30, 20);
    const struct {
        const char* name;
        bool damage;
        int sequenceStep;    // of the latest picture
        CaptureScope scope;  // of the capture after it
        bool readWhole;      // the latest picture is read whole
        bool reportedWhole;
    } cases[] = {
        {"damage from the desktop", true, 1, CaptureScope::Changes, false, false},
        {"no damage from the desktop", false, 1, CaptureScope::Changes, true, true},
        {"a picture lost on the way", true, 2, CaptureScope::Changes, true, true},
        // The pictures already read stay as they were read: the desktop's
        // next one is read whole.
        {"the whole asked for", true, 1, CaptureScope::Whole, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProducerOptions options;
        options.damage = c.damage;
        Producer desktop(options);
        ASSERT_TRUE(desktop.nodeId());
        PipeWireFeed feed(-1, *desktop.nodeId());
        ASSERT_TRUE(desktop.linkToFeed());
        const Picture a = pattern(size, 1);
        const Picture b = pattern(size, 2);
        const Picture latest = pattern(size, 3);
        const Picture next = pattern(size, 4);
        ASSERT_TRUE(deliverFirst(desktop, feed, a, {{whole}, QPoint(1, 1)}));
        ScreenFrame frame;
        ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok)
            << feed.endReason().toStdString();
        ASSERT_EQ(differences(frame, a), "");

        // Each picture differs from the one before everywhere; the desktop
        // says otherwise, and where it is believed the older pixels stay.
        ASSERT_TRUE(deliver(desktop, feed, b, {{first}, QPoint(5, 6)}));
        // sequenceStep 2 makes this picture's sequence number jump over one, as if a picture were
        // lost in between.
        Sent last{{second}, QPoint(7, 8)};
        last.sequenceStep = c.sequenceStep;
        ASSERT_TRUE(deliver(desktop, feed, latest, last));
        ASSERT_EQ(feed.capture(frame, c.scope), GrabStatus::Ok) << feed.endReason().toStdString();
        Picture expected = latest;
        if (!c.readWhole) {
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    // Where damage is believed, each pixel comes from the newest picture whose
                    // damage covered it. Pixels in `second` come from latest, those only in
                    // `first` from b, and the rest keep a's values from the first capture.
                    const Picture& from = second.contains(x, y) ? latest : first.contains(x, y) ? b : a;
                    expected.pixels[static_cast<std::size_t>(y) * size.width() + x] = from.at(x, y);
                }
            }
        }
        EXPECT_EQ(differences(frame, expected), "");
        // Both b and latest arrived since the last capture, so their damage adds up to first ∪
        // second.
        EXPECT_EQ(regionOf(frame.changed), c.reportedWhole ? QRegion(whole) : QRegion(first) + second)
            << "both pictures' changes since the last capture";

        // A capture with no new picture reports nothing changed and leaves the pixels as they
        // were.
        ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok);
        EXPECT_EQ(regionOf(frame.changed), QRegion()) << "nothing new";
        EXPECT_EQ(differences(frame, expected), "");

        // After a capture that asked for the whole, the desktop's next
        // picture is read whole whatever it says changed.
        ASSERT_TRUE(deliver(desktop, feed, next, {{first}, QPoint(9, 9)}));
        ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok);
        // With desktop damage and Changes asked before, only `first` is reported. Its pixels
        // outside `first` still hold the older mix, so only the whole-read cases check all of
        // them.
        const bool nextWhole = c.scope == CaptureScope::Whole || !c.damage;
        EXPECT_EQ(regionOf(frame.changed), nextWhole ? QRegion(whole) : QRegion(first));
        if (nextWhole) {
            EXPECT_EQ(differences(frame, next), "");
        }
    }
}

// Once a picture is skipped, its changes are unknown. The next picture's small damage (30, 20,
// 5×5) cannot be trusted, so the feed reads it whole and reports the whole area.
TEST_F(PipeWireFeedTest, APictureMarkedCorruptIsSkippedAndTheNextOneReadWhole) {
    const QSize size(61, 37);
    const QRect whole(QPoint(0, 0), size);
    Producer desktop(ProducerOptions{});
    ASSERT_TRUE(desktop.nodeId());
    PipeWireFeed feed(-1, *desktop.nodeId());
    ASSERT_TRUE(desktop.linkToFeed());
    ASSERT_TRUE(deliverFirst(desktop, feed, pattern(size, 1), {{whole}, QPoint(1, 1)}));
    ScreenFrame frame;
    ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok) << feed.endReason().toStdString();

    Sent corrupt{{QRect(0, 0, 10, 10)}, QPoint(2, 2)};
    corrupt.corrupted = true;
    ASSERT_TRUE(deliver(desktop, feed, pattern(size, 2), corrupt));
    const Picture latest = pattern(size, 3);
    ASSERT_TRUE(deliver(desktop, feed, latest, {{QRect(30, 20, 5, 5)}, QPoint(3, 3)}));
    ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok) << feed.endReason().toStdString();
    EXPECT_EQ(differences(frame, latest), "");
    EXPECT_EQ(regionOf(frame.changed), QRegion(whole));
}

TEST_F(PipeWireFeedTest, TheDesktopsPointerIsKeptWithItsHotspot) {
    const QSize size(61, 37);
    Producer desktop(ProducerOptions{});
    ASSERT_TRUE(desktop.nodeId());
    PipeWireFeed feed(-1, *desktop.nodeId());
    // The pointer is optional and stays empty until a picture carries pointer data.
    EXPECT_FALSE(feed.pointer()) << "none before the desktop says";
    ASSERT_TRUE(desktop.linkToFeed());
    ASSERT_TRUE(deliverFirst(desktop, feed, pattern(size, 1), {{QRect(QPoint(0, 0), size)}, QPoint(40, 30)}));
    EXPECT_EQ(feed.pointer()->hotspot, kHotspot);

    // A picture without news of the pointer leaves it where it was.
    const Picture next = pattern(size, 2);
    // This picture carries no pointer, so `deliver` could not tell when it was read. Instead the
    // feed is polled until the frame equals `next`.
    ASSERT_TRUE(desktop.send(next, {{QRect(QPoint(0, 0), size)}}));
    ScreenFrame frame;
    ASSERT_TRUE(captureUntil(feed, frame, [&] { return differences(frame, next).empty(); }));
    ASSERT_TRUE(feed.pointer());
    EXPECT_EQ(feed.pointer()->position, QPoint(40, 30));
}

// Cases: 61 × 4 × 36 bytes hold only 36 of 37 rows. A stride of 240 bytes is under the 244 a row
// needs. A stride of 488 makes 37 rows run past the memory. A negative stride runs backwards.
TEST_F(PipeWireFeedTest, ABufferThatCannotHoldItsPictureEndsTheFeed) {
    const QSize size(61, 37);
    const QRect whole(QPoint(0, 0), size);
    const struct {
        const char* name;
        std::optional<std::uint32_t> chunkSize;
        std::optional<std::int32_t> chunkStride;
    } cases[] = {
        {"less data than rows", 61 * 4 * 36, std::nullopt},
        {"rows shorter than the picture", std::nullopt, 61 * 4 - 4},
        {"rows longer than the memory", std::nullopt, 61 * 8},
        {"rows running backwards", std::nullopt, -61 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Producer desktop(ProducerOptions{});
        ASSERT_TRUE(desktop.nodeId());
        PipeWireFeed feed(-1, *desktop.nodeId());
        ASSERT_TRUE(desktop.linkToFeed());
        Sent lying{{whole}, QPoint(1, 1)};
        lying.chunkSize = c.chunkSize;
        lying.chunkStride = c.chunkStride;
        ASSERT_TRUE(deliverFirst(desktop, feed, pattern(size, 1), lying));
        // A good one after it: a feed that merely skipped the bad one would
        // hand this out.
        ASSERT_TRUE(deliver(desktop, feed, pattern(size, 2), {{whole}, QPoint(2, 2)}));
        ScreenFrame frame;
        EXPECT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Failed);
        EXPECT_NE(feed.endReason(), QString());
    }
}

// A daemon per case: one of them ends it.
TEST(PipeWireFeedEnd, WhenTheSharingEndsCapturesFailWithTheReason) {
    const QSize size(61, 37);
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<Producer>&, PrivatePipeWire&)> end;
    } cases[] = {
        {"the desktop stops sharing",
         [](std::unique_ptr<Producer>& desktop, PrivatePipeWire&) { desktop.reset(); }},
        {"PipeWire goes away", [](std::unique_ptr<Producer>&, PrivatePipeWire& daemon) { daemon.stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivatePipeWire daemon;
        ASSERT_TRUE(daemon.isReady());
        auto desktop = std::make_unique<Producer>(ProducerOptions{});
        ASSERT_TRUE(desktop->nodeId());
        PipeWireFeed feed(-1, *desktop->nodeId());
        ASSERT_TRUE(desktop->linkToFeed());
        ASSERT_TRUE(
            deliverFirst(*desktop, feed, pattern(size, 1), {{QRect(QPoint(0, 0), size)}, QPoint(1, 1)}));
        ScreenFrame frame;
        ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok)
            << feed.endReason().toStdString();

        // The feed notices the end on its own thread, so the next line polls captures until one
        // fails, rather than checking a single capture.
        c.end(desktop, daemon);
        EXPECT_TRUE(captureFails(feed, frame));
        EXPECT_NE(feed.endReason(), QString());
        // Once ended, the feed stays failed and does not resume.
        EXPECT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Failed) << "and from then on";
    }
}

// Modifier 0 and MemPtr buffers are read directly. A tiled modifier, or DMA-BUFs with no modifier
// stated, end the feed, because their row order is unknown.
TEST_F(PipeWireFeedTest, PixelsInAGpuLayoutAreReadOnlyWhenItsRowsLieInOrder) {
    const QSize size(61, 37);
    const struct {
        const char* name;
        std::optional<std::uint64_t> modifier;
        bool dmaBuf;
        bool readable;
    } cases[] = {
        {"rows one after the other", 0, false, true},
        {"rows one after the other in DMA-BUFs", 0, true, true},
        {"tiled", 0x0100000000000001, false, false},  // I915_FORMAT_MOD_X_TILED
        {"DMA-BUFs of a layout not stated", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProducerOptions options;
        options.modifier = c.modifier;
        options.dmaBuf = c.dmaBuf;
        Producer desktop(options);
        ASSERT_TRUE(desktop.nodeId());
        PipeWireFeed feed(-1, *desktop.nodeId());
        ASSERT_TRUE(desktop.linkToFeed());
        if (c.readable) {
            const Picture sent = pattern(size, 1);
            ASSERT_TRUE(deliverFirst(desktop, feed, sent, {{QRect(QPoint(0, 0), size)}, QPoint(1, 1)}));
            ScreenFrame frame;
            ASSERT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Ok)
                << feed.endReason().toStdString();
            EXPECT_EQ(differences(frame, sent), "");
        } else {
            // Ended by what the desktop offers, before any capture could time
            // out waiting.
            bool ended = false;
            // The feed ends during format negotiation, with no picture sent. So endReason is
            // polled for about 10 s instead of calling capture, which would block waiting for a
            // frame.
            for (int i = 0; i < 1000 && !ended; ++i) {
                ended = !feed.endReason().isEmpty();
                QThread::msleep(10);
            }
            EXPECT_TRUE(ended);
            ScreenFrame frame;
            EXPECT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Failed);
        }
    }
}

// Without a link, the first capture fails instead of blocking forever, and it gives a reason.
TEST_F(PipeWireFeedTest, ANodeThatNeverSendsAPictureFailsTheFirstCapture) {
    Producer desktop(ProducerOptions{});
    ASSERT_TRUE(desktop.nodeId());
    // Never linked: no picture reaches the feed.
    PipeWireFeed feed(-1, *desktop.nodeId());
    ScreenFrame frame;
    EXPECT_EQ(feed.capture(frame, CaptureScope::Changes), GrabStatus::Failed);
    EXPECT_NE(feed.endReason(), QString());
}

}  // namespace
}  // namespace pixvane
