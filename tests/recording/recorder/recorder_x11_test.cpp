// The recorder on a real X server of the test's own: the screen it grabs, the
// pointer it reads, and a resolution change made through RandR while it
// records.

#include "recorder_test_support.h"
#include "support/private_x_server.h"
#include "x11/xcb_screen_source.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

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

// Small windows of one colour, mapped on a display of the test's own at
// moments the test chooses: screen changes whose time is known.
class Patches {
  public:
    explicit Patches(const char* display) : m_connection(xcb_connect(display, nullptr)) {
        if (xcb_connection_has_error(m_connection) == 0) {
            m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        }
    }
    ~Patches() { xcb_disconnect(m_connection); }
    Patches(const Patches&) = delete;
    Patches& operator=(const Patches&) = delete;
    bool isReady() const { return m_screen != nullptr; }

    // Covers the screen with noise, as a photo of a wallpaper covers it: the
    // first frame is then as large as a frame can be, and slow to compress.
    // Again with other noise: every pixel changes.
    void fillWithNoise(int width, int height, std::uint32_t seed = 12345) {
        if (m_noise == XCB_WINDOW_NONE) {
            m_noise = xcb_generate_id(m_connection);
            const std::uint32_t values[] = {0, 1};
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_noise, m_screen->root, 0, 0,
                              static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                              XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(m_connection, m_noise);
        }
        const xcb_window_t window = m_noise;
        const xcb_gcontext_t gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, gc, window, 0, nullptr);
        std::uint32_t state = seed;
        constexpr int kRows = 16;
        std::vector<std::uint32_t> strip(static_cast<std::size_t>(width) * kRows);
        for (int y = 0; y < height; y += kRows) {
            for (std::uint32_t& pixel : strip) {
                state = state * 1664525u + 1013904223u;
                pixel = state >> 8;
            }
            xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc,
                          static_cast<std::uint16_t>(width), kRows, 0, static_cast<std::int16_t>(y), 0, 24,
                          static_cast<std::uint32_t>(strip.size() * 4),
                          reinterpret_cast<const std::uint8_t*>(strip.data()));
        }
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // Shows a 40 x 20 patch of `rgb` at (x, y) and returns once X has it.
    void show(std::int16_t x, std::int16_t y, std::uint32_t rgb) {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {rgb, 1};  // background pixel, override-redirect
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, x, y, 40, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, window);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

  private:
    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_noise = XCB_WINDOW_NONE;
};

// A second process keeps one of the machine's cores busy for its lifetime.
class BusyCore {
  public:
    BusyCore() {
        m_process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        m_process.waitForStarted();
    }
    ~BusyCore() {
        m_process.kill();
        m_process.waitForFinished();
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

  private:
    QProcess m_process;
};

TEST(RecorderOnX, EachRecordOnA4kScreenIsStampedWithTheMomentItsPixelsWereRead) {
    PrivateXServer server(QStringLiteral("3840x2160x24"));
    ASSERT_TRUE(server.isReady());
    const QByteArray display = server.display();
    Patches patches(display.constData());
    ASSERT_TRUE(patches.isReady());
    patches.fillWithNoise(3840, 2160);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("4k.exe"));
    const BusyCore busy;

    Recorder recorder([&display] { return std::make_unique<XcbScreenSource>(display.constData()); },
                      testing::playerImageBlock(), defaultPlayerRuntime());
    std::promise<RecordingOutcome> outcome;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.PrepareRecording(
        file, {30}, {nullptr, [&outcome](const RecordingOutcome& o) { outcome.set_value(o); }}));
    // Patches at known moments after the start, the way keys typed into a
    // terminal change a few pixels, each in a place of its own; and twice
    // the whole screen changes five times in a row (windows switched, a page
    // scrolled): full frames, slow to compress on a busy machine.
    const int moments[] = {700, 1700, 2900, 3300, 4500};
    const int fullChanges[] = {800, 900, 1000, 1100, 1200, 2000, 2100, 2200, 2300, 2400};
    std::vector<std::int64_t> shownAt;
    const auto sinceStart = [started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     started)
            .count();
    };
    std::uint32_t seed = 1;
    std::size_t nextFull = 0;
    for (std::size_t i = 0; i < std::size(moments); ++i) {
        while (nextFull < std::size(fullChanges) && fullChanges[nextFull] < moments[i]) {
            std::this_thread::sleep_until(started + std::chrono::milliseconds(fullChanges[nextFull++]));
            patches.fillWithNoise(3840, 2160, ++seed);
        }
        std::this_thread::sleep_until(started + std::chrono::milliseconds(moments[i]));
        patches.show(static_cast<std::int16_t>(100 + 60 * i), 1000, 0xff0000u >> (4 * i));
        shownAt.push_back(sinceStart());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    recorder.requestStop();
    const RecordingOutcome o = outcome.get_future().get();
    recorder.wait();
    ASSERT_EQ(o.end, RecordingEnd::Stopped) << o.detail.toStdString();

    // The record that first shows each patch, found by replaying the file.
    const testing::Bytes bytes = testing::readWholeFile(file);
    RecordingReader reader;
    ASSERT_EQ(reader.open(bytes), ReadError::None);
    const auto pixelAt = [&reader](int x, int y) {
        const std::size_t row = static_cast<std::size_t>(reader.height() - 1 - y);
        const std::uint8_t* p = reader.pixels().data() + (row * reader.width() + x) * 3;
        return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    };
    std::vector<std::int32_t> stamps(std::size(moments), -1);
    while (const auto record = reader.nextRecord()) {
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            if (stamps[i] < 0 && pixelAt(120 + 60 * static_cast<int>(i), 1010) == 0xff0000u >> (4 * i)) {
                stamps[i] = record->time;
            }
        }
    }
    // The recording's clock starts with its first pass, a little after
    // PrepareRecording; the first patch, shown while nothing else happens,
    // tells by how much. Every later patch is stamped as long after it as
    // it was shown, give or take a pass or two (33 ms each, more for a pass
    // that reads a whole 4K screen on a loaded machine), never by the time
    // the chunks of a burst take to compress.
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        ASSERT_GE(stamps[i], 0) << "patch " << i << " never shows";
    }
    EXPECT_LE(stamps[0], shownAt[0] + 70);
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const std::int64_t late = (stamps[i] - stamps[0]) - (shownAt[i] - shownAt[0]);
        EXPECT_LE(late, 200) << "patch " << i << " shown at " << shownAt[i] << " stamped " << stamps[i];
        EXPECT_GE(late, -200) << "patch " << i << " shown at " << shownAt[i] << " stamped " << stamps[i];
    }
}

}  // namespace
}  // namespace pixvane
