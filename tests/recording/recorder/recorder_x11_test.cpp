// The recorder on a real X server of the test's own: the screen it grabs, the
// pointer it reads, and a resolution change made through RandR while it
// records.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstring>
#include <future>

#include "recorder_test_support.h"
#include "support/private_x_server.h"
#include "x11/xcb_screen_source.h"

namespace pixvane {
namespace {

// RandR requests sent by hand (the xcb-randr library is not among our
// packages): just what it takes to make the screen smaller, as a display
// settings tool does.
class RandrScreen {
  public:
    explicit RandrScreen(const char* display) : m_connection(xcb_connect(display, nullptr)) {
        if (xcb_connection_has_error(m_connection) == 0) {
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        }
    }
    ~RandrScreen() { xcb_disconnect(m_connection); }
    RandrScreen(const RandrScreen&) = delete;
    RandrScreen& operator=(const RandrScreen&) = delete;

    // Switches the output off and makes the screen `width` x `height`; Xvfb
    // does not let it grow past its start size.
    bool shrinkTo(std::uint16_t width, std::uint16_t height) {
        struct QueryVersion {
            std::uint8_t major = 0, minor = 0;
            std::uint16_t length = 0;
            std::uint32_t majorVersion = 1, minorVersion = 6;
        } version;
        if (!reply(0, &version, sizeof version)) {
            return false;
        }
        struct GetScreenResources {
            std::uint8_t major = 0, minor = 0;
            std::uint16_t length = 0;
            std::uint32_t window;
        } resources{.window = m_root};
        const auto list = reply(8, &resources, sizeof resources);
        std::uint16_t crtcs = 0;
        if (!list || (std::memcpy(&crtcs, list.get() + 16, 2), crtcs) == 0) {
            return false;
        }
        struct SetCrtcConfig {
            std::uint8_t major = 0, minor = 0;
            std::uint16_t length = 0;
            std::uint32_t crtc, timestamp, configTimestamp;
            std::int16_t x = 0, y = 0;
            std::uint32_t mode = 0;  // none: the output goes off
            std::uint16_t rotation = 1, pad = 0;
        } off{};
        std::memcpy(&off.crtc, list.get() + 32, 4);
        std::memcpy(&off.timestamp, list.get() + 8, 4);
        std::memcpy(&off.configTimestamp, list.get() + 12, 4);
        const auto status = reply(21, &off, sizeof off);
        if (!status || status.get()[1] != 0) {
            return false;
        }
        struct SetScreenSize {
            std::uint8_t major = 0, minor = 0;
            std::uint16_t length = 0;
            std::uint32_t window;
            std::uint16_t width, height;
            std::uint32_t widthMm, heightMm;
        } size{.window = m_root,
               .width = width,
               .height = height,
               .widthMm = width / 4u,
               .heightMm = height / 4u};
        xcb_generic_error_t* error = xcb_request_check(m_connection, {send(7, true, &size, sizeof size)});
        std::free(error);
        return error == nullptr;
    }

    void warpPointer(std::int16_t x, std::int16_t y) {
        xcb_warp_pointer(m_connection, XCB_WINDOW_NONE, m_root, 0, 0, 0, 0, x, y);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

  private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    unsigned send(std::uint8_t opcode, bool isVoid, void* request, std::size_t size) {
        iovec parts[4] = {};
        parts[2].iov_base = request;
        parts[2].iov_len = size;
        xcb_protocol_request_t header{2, &m_randr, opcode, static_cast<std::uint8_t>(isVoid ? 1 : 0)};
        return xcb_send_request(m_connection, isVoid ? XCB_REQUEST_CHECKED : 0, parts + 2, &header);
    }
    std::unique_ptr<std::uint8_t, Free> reply(std::uint8_t opcode, void* request, std::size_t size) {
        xcb_generic_error_t* error = nullptr;
        auto* bytes = static_cast<std::uint8_t*>(
            xcb_wait_for_reply(m_connection, send(opcode, false, request, size), &error));
        std::free(error);
        return std::unique_ptr<std::uint8_t, Free>(bytes);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_extension_t m_randr{"RANDR", 0};
};

// The X source, watched: counts the whole-screen grabs, keeps the last one
// and runs the test's hook after each.
class WatchedSource final : public ScreenSource {
  public:
    WatchedSource(std::unique_ptr<ScreenSource> inner, std::function<void(int grabs)> afterGrab,
                  QImage& lastGrab)
        : m_inner(std::move(inner)), m_afterGrab(std::move(afterGrab)), m_lastGrab(lastGrab) {}
    QSize screenSize() const override { return m_inner->screenSize(); }
    QSize currentScreenSize() override { return m_inner->currentScreenSize(); }
    int depth() const override { return m_inner->depth(); }
    GrabStatus grab(const QRect& area, QImage& out) override {
        const GrabStatus status = m_inner->grab(area, out);
        if (status == GrabStatus::Ok && area.size() == m_inner->screenSize()) {
            m_lastGrab = out.copy();
            m_afterGrab(++m_grabs);
        }
        return status;
    }
    std::optional<QPoint> pointerPosition() override { return m_inner->pointerPosition(); }
    std::optional<QRect> activeWindowRect() override { return m_inner->activeWindowRect(); }

  private:
    std::unique_ptr<ScreenSource> m_inner;
    std::function<void(int)> m_afterGrab;
    QImage& m_lastGrab;
    int m_grabs = 0;
};

TEST(RecorderOnX, RecordsTheScreenAndEndsWhenItGetsSmaller) {
    PrivateXServer server(QStringLiteral("320x200x24"));
    ASSERT_TRUE(server.isReady());
    const QByteArray display = server.display();
    RandrScreen randr(display.constData());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("x.exe"));

    QImage lastGrab;
    int grabs = 0;
    bool shrunk = false;
    const auto afterGrab = [&](int count) {
        grabs = count;
        if (count == 1) {
            randr.warpPointer(50, 60);
        } else if (count == 3) {
            shrunk = randr.shrinkTo(200, 150);
        }
    };
    const ScreenSourceFactory factory = [&]() -> std::unique_ptr<ScreenSource> {
        return std::make_unique<WatchedSource>(std::make_unique<XcbScreenSource>(display.constData()),
                                               afterGrab, lastGrab);
    };
    Recorder recorder(factory, testing::playerImageBlock(), defaultPlayerRuntime());
    std::promise<RecordingOutcome> outcome;
    ASSERT_TRUE(recorder.PrepareRecording(
        file, {100}, {nullptr, [&outcome](const RecordingOutcome& o) { outcome.set_value(o); }}));
    // No stop: the change of size ends it.
    const RecordingOutcome o = outcome.get_future().get();
    recorder.wait();
    ASSERT_TRUE(shrunk) << "RandR refused to make the screen smaller";
    EXPECT_EQ(o.end, RecordingEnd::ScreenSizeChanged);
    EXPECT_EQ(o.passes, 3);
    EXPECT_EQ(grabs, 3);

    const testing::Bytes bytes = testing::readWholeFile(file);
    RecordingReader reader;
    ASSERT_EQ(reader.open(bytes), ReadError::None);
    EXPECT_EQ(reader.width(), 320);
    EXPECT_EQ(reader.height(), 200);
    std::optional<FrameRecord> last;
    while (const auto record = reader.nextRecord()) {
        last = record;
    }
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->pointerX, 50);
    EXPECT_EQ(last->pointerY, 60);
    const testing::Bytes rows = testing::frameRowsByPixel(lastGrab);
    EXPECT_TRUE(std::equal(reader.pixels().begin(), reader.pixels().end(), rows.begin(), rows.end()));

    // The source made at the start keeps its size; the live one follows.
    XcbScreenSource source(display.constData());
    EXPECT_EQ(source.screenSize(), QSize(200, 150));
    EXPECT_EQ(source.currentScreenSize(), QSize(200, 150));
    ASSERT_TRUE(randr.shrinkTo(100, 80));
    EXPECT_EQ(source.screenSize(), QSize(200, 150));
    EXPECT_EQ(source.currentScreenSize(), QSize(100, 80));
}

}  // namespace
}  // namespace pixvane
