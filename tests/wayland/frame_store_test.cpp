/*
 * Checks a FrameStore that holds the latest screen picture and the region changed since the
 * previous take. `deliver` acts as the stream's thread: it passes a picture's sequence number,
 * damage and corrupt/pixel flags to `partsToRead`, then fills only the returned rectangles through
 * the callback given to `store`. `take` copies the held picture into a ScreenFrame and lists the
 * rectangles changed since the take before. The fixture agrees a size, delivers and takes a first
 * picture, so each fixture test starts with nothing pending. The calls go in this order: `agree`,
 * then `deliver`, then `take`.
 */
#include "wayland/frame_store.h"

#include "support/qt_printers.h"

#include <QRegion>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pixvane {
namespace {

// At four bytes a pixel a 20-pixel row is 80 bytes, which the bytesPerLine checks expect.
const QSize kSize(20, 10);
const QRect kWhole(QPoint(0, 0), kSize);

// A picture as the desktop sends it, every pixel of it `colour`.
struct Sent {
    // No number means the store cannot notice a lost picture.
    std::optional<std::uint64_t> sequence;
    // nullopt means the desktop did not say what it drew, and the store then reads the whole
    // picture; an empty vector means nothing was drawn.
    std::optional<std::vector<QRect>> damage;
    std::uint32_t colour = 0;
    bool corrupted = false;
    bool hasPixels = true;
};

// What the stream's thread does with a picture: asks which parts to read,
// and reads those.
void deliver(FrameStore& store, const Sent& sent, QSize size = kSize) {
    ArrivingPicture arriving;
    arriving.sequence = sent.sequence;
    arriving.corrupted = sent.corrupted;
    arriving.hasPixels = sent.hasPixels;
    arriving.damage = sent.damage;
    // nullopt means nothing is to be read (corrupt, no pixels, or ended); otherwise these are the
    // rectangles to copy, which may be the whole picture instead of the damage.
    std::optional<std::vector<QRect>> parts = store.partsToRead(arriving, QRect(QPoint(0, 0), size));
    if (!parts) {
        return;
    }
    // The buffer's rows are exactly `size.width()` pixels long, so a pixel sits at y*width + x;
    // alpha is forced to 0xff so the values match what `differences` expects.
    store.store(size, std::move(*parts), [&](const QRect& area, std::uint32_t* picture) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                picture[static_cast<std::size_t>(y) * size.width() + x] = 0xff000000u | sent.colour;
            }
        }
    });
}

// Comparing as a QRegion makes the result independent of how the store splits or merges
// rectangles, for example the overlapping a and c.
QRegion regionOf(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& r : rects) {
        region += r;
    }
    return region;
}

// A colour laid over a part of the expected picture.
struct Paint {
    QRect area;
    std::uint32_t colour;
};

// Where the frame differs from the paints laid in order over an empty
// picture, for a failure message; empty where it does not.
std::string differences(const ScreenFrame& frame, const std::vector<Paint>& paints) {
    for (int y = 0; y < frame.size.height(); ++y) {
        // Rows are stepped by the frame's own bytesPerLine, not by width*4, so any row length the
        // frame reports is read correctly.
        const auto* row = reinterpret_cast<const std::uint32_t*>(frame.bits + y * frame.bytesPerLine);
        for (int x = 0; x < frame.size.width(); ++x) {
            std::uint32_t expected = 0;
            // Later paints overwrite earlier ones; a pixel that no paint covers is expected to be
            // 0.
            for (const Paint& paint : paints) {
                if (paint.area.contains(x, y)) {
                    expected = 0xff000000u | paint.colour;
                }
            }
            if (row[x] != expected) {
                // Stops at the first mismatch and gives its x,y and both values in decimal.
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(row[x]) +
                       " instead of " + std::to_string(expected);
            }
        }
    }
    return {};
}

// The store with the desktop's first picture (colour 1, number 1) taken
// already.
class FrameStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { restart(); }
    // Kept apart from SetUp so the table-driven test can start each case from a fresh store.
    void restart() {
        m_store = std::make_unique<FrameStore>();
        m_store->agree(kSize);
        // Sequence 1 with empty damage, yet the take below reports the whole picture: a first
        // picture is read whole whatever damage it claims.
        deliver(*m_store, {1, std::vector<QRect>{}, 1});
        ASSERT_EQ(m_store->take(m_frame, CaptureScope::Changes), GrabStatus::Ok);
        ASSERT_EQ(regionOf(m_frame.changed), QRegion(kWhole)) << "all of the first picture";
        ASSERT_EQ(differences(m_frame, {{kWhole, 1}}), "");
    }

    std::unique_ptr<FrameStore> m_store;
    ScreenFrame m_frame;
};

TEST_F(FrameStoreTest, ATakeReportsWhatChangedSinceTheTakeBefore) {
    const QRect a(1, 1, 4, 3);
    const QRect b(10, 5, 5, 5);
    const QRect c(3, 2, 4, 4);  // over a
    using Rects = std::vector<QRect>;
    // The number gap is 1 then 3, so picture 2 counts as lost and picture 3 is read whole; the
    // corrupt picture's damage a is never read, and the picture after it is read whole; with Whole
    // the report covers everything, but only a was repainted.
    const struct {
        const char* name;
        std::vector<Sent> sent;
        CaptureScope scope;
        QRegion reported;
        std::vector<Paint> picture;  // over colour 1
    } cases[] = {
        {"damage adds up between takes",
         {{2, Rects{a}, 2}, {3, Rects{b}, 3}},
         CaptureScope::Changes,
         QRegion(a) + b,
         {{a, 2}, {b, 3}}},
        {"overlapping damage, the later on top",
         {{2, Rects{a}, 2}, {3, Rects{c}, 3}},
         CaptureScope::Changes,
         QRegion(a) + c,
         {{a, 2}, {c, 3}}},
        {"several rectangles in one picture",
         {{2, Rects{a, b}, 2}},
         CaptureScope::Changes,
         QRegion(a) + b,
         {{a, 2}, {b, 2}}},
        {"nothing drawn", {{2, Rects{}, 2}}, CaptureScope::Changes, QRegion(), {}},
        {"damage beyond the picture is cut to it",
         {{2, Rects{QRect(15, 8, 10, 10)}, 2}},
         CaptureScope::Changes,
         QRegion(15, 8, 5, 2),
         {{QRect(15, 8, 5, 2), 2}}},
        {"the desktop does not say what it drew",
         {{2, std::nullopt, 2}},
         CaptureScope::Changes,
         QRegion(kWhole),
         {{kWhole, 2}}},
        {"a number missed: a picture lost on the way",
         {{3, Rects{a}, 3}},
         CaptureScope::Changes,
         QRegion(kWhole),
         {{kWhole, 3}}},
        {"pictures without numbers show no gap",
         {{std::nullopt, Rects{a}, 2}, {std::nullopt, Rects{b}, 3}},
         CaptureScope::Changes,
         QRegion(a) + b,
         {{a, 2}, {b, 3}}},
        {"a corrupt picture is skipped and the next read whole",
         {{2, Rects{a}, 2, true}, {3, Rects{b}, 3}},
         CaptureScope::Changes,
         QRegion(kWhole),
         {{kWhole, 3}}},
        {"a buffer without pixels changes nothing",
         {{2, Rects{a}, 2, false, false}},
         CaptureScope::Changes,
         QRegion(),
         {}},
        {"the whole asked for: all of it, as it was read",
         {{2, Rects{a}, 2}},
         CaptureScope::Whole,
         QRegion(kWhole),
         {{a, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        for (const Sent& sent : c.sent) {
            deliver(*m_store, sent);
        }
        ASSERT_EQ(m_store->take(m_frame, c.scope), GrabStatus::Ok);
        EXPECT_EQ(regionOf(m_frame.changed), c.reported);
        // Every expected picture starts from colour 1 everywhere, as the fixture left it.
        std::vector<Paint> picture{{kWhole, 1}};
        picture.insert(picture.end(), c.picture.begin(), c.picture.end());
        EXPECT_EQ(differences(m_frame, picture), "");
        EXPECT_EQ(m_frame.size, kSize);
        EXPECT_EQ(m_frame.bytesPerLine, static_cast<std::size_t>(kSize.width()) * 4);

        // A second take with no delivery between must report nothing while keeping the same
        // pixels.
        ASSERT_EQ(m_store->take(m_frame, CaptureScope::Changes), GrabStatus::Ok);
        EXPECT_EQ(regionOf(m_frame.changed), QRegion()) << "nothing new since";
        EXPECT_EQ(differences(m_frame, picture), "");
    }
}

TEST_F(FrameStoreTest, AskingForTheWholeHasTheNextPictureReadWholeAndOnlyThatOne) {
    const QRect a(1, 1, 4, 3);
    const QRect b(10, 5, 5, 5);
    // This take has nothing new to report; its only effect under test is on the next picture.
    ASSERT_EQ(m_store->take(m_frame, CaptureScope::Whole), GrabStatus::Ok);
    deliver(*m_store, {2, std::vector<QRect>{a}, 2});
    ASSERT_EQ(m_store->take(m_frame, CaptureScope::Changes), GrabStatus::Ok);
    EXPECT_EQ(regionOf(m_frame.changed), QRegion(kWhole));
    EXPECT_EQ(differences(m_frame, {{kWhole, 2}}), "") << "the desktop said a alone, and was not believed";

    deliver(*m_store, {3, std::vector<QRect>{b}, 3});
    ASSERT_EQ(m_store->take(m_frame, CaptureScope::Changes), GrabStatus::Ok);
    EXPECT_EQ(regionOf(m_frame.changed), QRegion(b));
    EXPECT_EQ(differences(m_frame, {{kWhole, 2}, {b, 3}}), "");
}

TEST_F(FrameStoreTest, ANewFormatOrSizeIsReadWhole) {
    const QRect a(1, 1, 4, 3);
    // Agreeing the same size again still forces the next picture to be read whole.
    m_store->agree(kSize);
    deliver(*m_store, {2, std::vector<QRect>{a}, 2});
    ASSERT_EQ(m_store->take(m_frame, CaptureScope::Changes), GrabStatus::Ok);
    EXPECT_EQ(regionOf(m_frame.changed), QRegion(kWhole)) << "a format agreed again";
    EXPECT_EQ(differences(m_frame, {{kWhole, 2}}), "");

    // Damage waiting in the old size goes with it.
    deliver(*m_store, {3, std::vector<QRect>{a}, 3});
    const QSize smaller(7, 4);
    m_store->agree(smaller);
    EXPECT_EQ(m_store->agreedSize(), smaller);
    // The one-pixel damage of picture 4 is not believed after the new size: the whole 7×4 is read,
    // and nothing pending from picture 3 shows up in the report.
    deliver(*m_store, {4, std::vector<QRect>{QRect(0, 0, 1, 1)}, 4}, smaller);
    ASSERT_EQ(m_store->take(m_frame, CaptureScope::Changes), GrabStatus::Ok);
    EXPECT_EQ(m_frame.size, smaller);
    // Rows follow the new width: 7 × 4 = 28 bytes.
    EXPECT_EQ(m_frame.bytesPerLine, static_cast<std::size_t>(smaller.width()) * 4);
    EXPECT_EQ(regionOf(m_frame.changed), QRegion(QRect(QPoint(0, 0), smaller)));
    EXPECT_EQ(differences(m_frame, {{QRect(QPoint(0, 0), smaller), 4}}), "");
}

TEST(FrameStore, OnceEndedEveryTakeFailsWithTheFirstReason) {
    const struct {
        const char* name;
        bool pictureFirst;
    } cases[] = {{"before any picture: no wait", false}, {"after a picture", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameStore store;
        store.agree(kSize);
        ScreenFrame frame;
        // In the case with no picture, the failed take below must return at once instead of
        // waiting for a picture that will never come.
        if (c.pictureFirst) {
            deliver(store, {1, std::nullopt, 1});
            ASSERT_EQ(store.take(frame, CaptureScope::Changes), GrabStatus::Ok);
        }
        EXPECT_EQ(store.endReason(), QString());
        store.end(QStringLiteral("桌面已停止共享屏幕"));
        // A second `end` must not overwrite the first reason.
        store.end(QStringLiteral("屏幕共享已断开"));
        EXPECT_EQ(store.endReason(), QStringLiteral("桌面已停止共享屏幕"));
        EXPECT_EQ(store.take(frame, CaptureScope::Changes), GrabStatus::Failed);
        EXPECT_EQ(store.take(frame, CaptureScope::Whole), GrabStatus::Failed);
        ArrivingPicture arriving;
        // Even a default arriving picture, with no flags set, gets no parts once the store has
        // ended.
        EXPECT_FALSE(store.partsToRead(arriving, kWhole)) << "nothing is read once ended";
    }
}

TEST(FrameStore, ThePointerIsTheLastTheDesktopGave) {
    FrameStore store;
    // There is no pointer until the desktop gives one; each later `setPointer` replaces the
    // earlier one.
    EXPECT_FALSE(store.pointer());
    store.setPointer({QPoint(3, 4), QPoint(1, 1)});
    store.setPointer({QPoint(5, 6), QPoint(2, 0)});
    ASSERT_TRUE(store.pointer());
    EXPECT_EQ(store.pointer()->position, QPoint(5, 6));
    EXPECT_EQ(store.pointer()->hotspot, QPoint(2, 0));
}

}  // namespace
}  // namespace pixvane
