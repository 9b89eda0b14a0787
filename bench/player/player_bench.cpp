// Plays a 1920 x 1080 recording of 60 records a second (a moving rectangle,
// a band of changing text-like noise, a moving pointer) through the real
// PlayerWindow and reports what the playback cost. See bench/README.md.
//
//   player_bench [seconds] [scroll]
//
// Ten seconds by default. With "scroll" the whole desktop also scrolls by two
// rows every frame, so every row of every record changes: the worst case.
//
// Without DISPLAY it runs on Qt's offscreen platform with a 1920 x 1080
// screen; under scripts/with-virtual-display it draws to the X server.

#include "player/player_board.h"
#include "player/player_window.h"
#include "recording/format/byte_sink.h"
#include "recording/format/recording_writer.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace {

using namespace pixvane;
using Clock = std::chrono::steady_clock;

// The recording's fixed screen size. Every helper below indexes with these and none of them clips,
// so callers must keep rectangles inside 1920 x 1080.
constexpr int kW = 1920;
constexpr int kH = 1080;
// Bytes per row: 1920 * 3 = 5760. Rows in these buffers sit back to back, with no padding between
// them.
constexpr std::size_t kRow = static_cast<std::size_t>(kW) * 3;

// Pixels as the writer takes them: bottom row first, blue-green-red.
std::size_t offsetOf(int x, int y) {
    // Row y counts from the top but is stored from the bottom: y = 0 lands at byte 1079 * 5760,
    // and y = 1079 at byte 0.
    return static_cast<std::size_t>(kH - 1 - y) * kRow + static_cast<std::size_t>(x) * 3;
}
std::uint8_t* pixelAt(std::vector<std::uint8_t>& pixels, int x, int y) {
    return pixels.data() + offsetOf(x, y);
}

// Paints a w x h block in one colour, with the colour given in stored blue, green, red order. Each
// row starts from its own offset because stored rows run bottom-up, so the block is not one
// contiguous run.
void fill(std::vector<std::uint8_t>& pixels, int x0, int y0, int w, int h, std::uint8_t b, std::uint8_t g,
          std::uint8_t r) {
    for (int y = y0; y < y0 + h; ++y) {
        std::uint8_t* p = pixelAt(pixels, x0, y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

// Restores a rectangle of `to` from the same place in `from`. Both buffers must be full screens,
// since the same offset is used in each.
void copyArea(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& from, int x0, int y0, int w,
              int h) {
    for (int y = y0; y < y0 + h; ++y) {
        const std::size_t offset = offsetOf(x0, y);
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), static_cast<std::size_t>(w) * 3,
                    to.begin() + static_cast<std::ptrdiff_t>(offset));
    }
}

// A desktop: gradient background and a few flat windows.
std::vector<std::uint8_t> desktop() {
    // 6,220,800 bytes, zero-filled, then every pixel is overwritten below.
    std::vector<std::uint8_t> pixels(kRow * kH);
    for (int y = 0; y < kH; ++y) {
        std::uint8_t* p = pixelAt(pixels, 0, y);
        for (int x = 0; x < kW; ++x, p += 3) {
            // Blue rises one step per 12 rows and green one per 16 columns. At the far corner
            // these reach 0x60 + 89 and 0x30 + 119, both under 256, so the casts never wrap.
            p[0] = static_cast<std::uint8_t>(0x60 + y / 12);
            p[1] = static_cast<std::uint8_t>(0x30 + x / 16);
            p[2] = 0x20;
        }
    }
    // A light 900 x 620 window at (120, 80), a 28-row title bar over its top, and a second window
    // beside it; all three lie inside the screen.
    fill(pixels, 120, 80, 900, 620, 0xF0, 0xF0, 0xF0);
    fill(pixels, 120, 80, 900, 28, 0x90, 0x50, 0x20);
    fill(pixels, 1100, 300, 700, 500, 0xE0, 0xE8, 0xE8);
    return pixels;
}

// What makeRecording returns: the whole file in memory, the writer's duration in milliseconds, the
// records its passes wrote, and the wall time spent building it.
struct Recording {
    std::vector<std::uint8_t> file;
    std::int32_t duration = 0;
    int records = 0;
    double seconds = 0;  // to make it
};

// The desktop scrolled up by `rows` (wrapping round).
std::vector<std::uint8_t> scrolled(const std::vector<std::uint8_t>& pixels, int rows) {
    std::vector<std::uint8_t> out(pixels.size());
    for (int y = 0; y < kH; ++y) {
        // Screen row y takes source row y + rows, so the content moves up. With rows = 2, row 2
        // becomes row 0, and rows 0 and 1 wrap to 1078 and 1079.
        const int from = (y + rows) % kH;
        std::copy_n(pixels.data() + offsetOf(0, from), kRow, pixelAt(out, 0, y));
    }
    return out;
}

Recording makeRecording(int seconds, bool scroll) {
    const auto began = Clock::now();
    // `still` is the unscrolled desktop, `background` is what the moving rectangle is erased back
    // to, and `screen` is the frame handed to the writer.
    const std::vector<std::uint8_t> still = desktop();
    std::vector<std::uint8_t> background = still;
    std::vector<std::uint8_t> screen = background;
    MemorySink sink;
    RecordingWriter writer(sink);
    static constexpr std::string_view kImage =
        "stand-in player image @#$@#$ (the marker, as a player holds it)";
    writer.start({reinterpret_cast<const std::uint8_t*>(kImage.data()), kImage.size()}, kW, kH);
    // A fixed seed makes every run write the same noise, so results from different runs can be
    // compared.
    std::mt19937 random(1);
    Recording made;
    constexpr int kRectW = 240;
    constexpr int kRectH = 160;
    int lastX = 0;
    int lastY = 0;
    // One pass per 60th of a second of recording, so ten seconds give 600 screens.
    const int passes = seconds * 60;
    for (int i = 0; i < passes; ++i) {
        if (scroll) {
            // Scrolling rebuilds the whole frame from `still` every pass, wrapping after 540
            // passes (1080 / 2), and this drops the noise drawn in the previous pass. Without
            // scrolling, `screen` carries over and only the rectangle and the redrawn cells
            // change.
            background = scrolled(still, (i * 2) % kH);
            screen = background;
        }
        // The rectangle moves 12 px right and 6 px down per frame, wrapping.
        copyArea(screen, background, lastX, lastY, kRectW, kRectH);
        // Wraps within 1680 columns and 920 rows so the rectangle never leaves the screen. For
        // example, pass 140 gives x = 0 again, and pass 154 gives y = 924 % 920 = 4.
        lastX = (i * 12) % (kW - kRectW);
        lastY = (i * 6) % (kH - kRectH);
        // Blue follows the pass number modulo 256, so the rectangle's colour changes as well as
        // its place.
        fill(screen, lastX, lastY, kRectW, kRectH, static_cast<std::uint8_t>(i), 0x40, 0xC0);
        // Text-like noise: 8 x 16 cells in a 640 x 32 band, a third of them redrawn.
        for (int cell = 0; cell < 160; ++cell) {
            // About one cell in three is redrawn; the other cells keep what earlier passes drew.
            if (random() % 3 != 0) {
                continue;
            }
            // The 160 cells form 80 columns by 2 rows, covering x 160 to 799 and y 600 to 631.
            const int cx = 160 + (cell % 80) * 8;
            const int cy = 600 + (cell / 80) * 16;
            for (int y = 0; y < 16; ++y) {
                const std::uint32_t bits = random();
                std::uint8_t* p = pixelAt(screen, cx, cy + y);
                for (int x = 0; x < 8; ++x, p += 3) {
                    // The low 8 bits of a fresh random number set one cell row: a set bit gives a
                    // dark pixel, a clear bit a light one.
                    const std::uint8_t v = (bits >> x) & 1 ? 0x10 : 0xF0;
                    p[0] = p[1] = p[2] = v;
                }
            }
        }
        // The pointer circles an ellipse of 400 by 300 px around the screen centre, one loop
        // taking about 126 passes (2π / 0.05).
        const double angle = i * 0.05;
        const PointerPosition pointer{static_cast<std::int16_t>(960 + 400 * std::cos(angle)),
                                      static_cast<std::int16_t>(540 + 300 * std::sin(angle))};
        // Milliseconds of pass i, rounded: pass 1 is 17, pass 2 is 33, pass 3 is 50.
        const auto time = static_cast<std::int32_t>(std::lround(i * 1000.0 / 60.0));
        writer.addScreen(screen.data(), pointer, [time] { return time; });
        // A pass may write any number of records, so the count is summed over every pass.
        made.records += writer.lastPass().records;
    }
    made.duration = writer.duration();
    writer.finish(defaultPlayerRuntime());
    // Taken only after finish, so the file holds everything finish wrote.
    made.file = sink.take();
    made.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    return made;
}

class SilentMessages : public PlayerMessages {
  public:
    // Shows nothing, but keeps the last message text so a failed playback can print why.
    void show(QWidget*, MessageIcon, const QString&, const QString& text) override { last = text; }
    QString last;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Adds user and system time, with seconds and microseconds summed separately. The microsecond
    // sum may pass a million; the division still counts it correctly.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric or non-positive argument reads as 0 or less through atoi and becomes 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // Any second argument other than exactly "scroll" keeps the still desktop.
    const bool scroll = argc > 2 && std::string_view(argv[2]) == "scroll";
    QTemporaryDir scratch;
    // Applies only when nothing has chosen a display or platform. The offscreen platform is set
    // through the environment before QApplication is built, because Qt picks the platform at that
    // point.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Qt's offscreen screen is 800 x 600 unless told otherwise.
        const QString config = scratch.filePath(QStringLiteral("offscreen.json"));
        // The file lives in `scratch`, which is declared before the application and so outlives
        // it.
        QFile json(config);
        if (json.open(QIODevice::WriteOnly)) {
            json.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,
                           "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        }
        json.close();
        // Hands the screen file to the offscreen platform as its configfile option.
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    }
    QApplication app(argc, argv);

    // Built after QApplication; its build time is reported apart from playback.
    const Recording recording = makeRecording(seconds, scroll);
    const QString path = scratch.filePath(QStringLiteral("bench.exe"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.write(reinterpret_cast<const char*>(recording.file.data()),
                   static_cast<qint64>(recording.file.size()));
    }

    SilentMessages messages;
    PlayerWindow window(PlayerEnvironment{&messages});
    double cpuAtEnd = 0;
    Clock::time_point endedAt;
    int exitCode = -1;
    // Wall time and CPU time are taken in the finished handler, at the moment playback ends,
    // before quit unwinds the event loop.
    QObject::connect(&window, &PlayerWindow::finished, [&](int code) {
        endedAt = Clock::now();
        cpuAtEnd = cpuSeconds();
        exitCode = code;
        QCoreApplication::quit();
    });
    window.show();
    // Taken after show, so window creation is not counted, but before start, so loading the file
    // is.
    const double cpuAtStart = cpuSeconds();
    const Clock::time_point startedAt = Clock::now();
    window.start(path, QStringLiteral("bench.exe"));
    // start can end playback before it returns, which sets exitCode. Entering exec after that
    // could wait for a quit that has already been sent.
    if (exitCode < 0) {
        QApplication::exec();
    }
    // A zero exit without a playback also counts as failure, because every figure below reads the
    // playback.
    if (exitCode != 0 || window.playback() == nullptr) {
        std::fprintf(stderr, "playback failed (%d): %s\n", exitCode, qPrintable(messages.last));
        return 1;
    }

    const Playback& playback = *window.playback();
    const double wall = std::chrono::duration<double>(endedAt - startedAt).count();
    const double cpu = cpuAtEnd - cpuAtStart;
    // The writer's duration in milliseconds, turned into seconds.
    const double recorded = recording.duration / 1000.0;
    std::printf("platform               %s, screen %d x %d, window %d x %d\n",
                qPrintable(QGuiApplication::platformName()), window.screen()->size().width(),
                window.screen()->size().height(), window.width(), window.height());
    std::printf("recording              %s: %d records over %.3f s, %.1f MB, made in %.1f s\n",
                scroll ? "scrolling desktop" : "still desktop", recording.records, recorded,
                recording.file.size() / 1e6, recording.seconds);
    std::printf("played                 %d records in %.3f s (loading included)\n", playback.recordsApplied(),
                wall);
    std::printf("draws                  %d (%.1f per second), board paints %llu (%.1f per second)\n",
                playback.draws(), playback.draws() / wall,
                static_cast<unsigned long long>(window.board()->paints()), window.board()->paints() / wall);
    std::printf(
        "drift at the end       %+.2f ms (end of playback after the start tick minus the recorded "
        "duration)\n",
        (playback.endedAt().count() / 1e6 - recorded) * 1000.0);
    std::printf("record lateness        max %.2f ms, mean %.3f ms\n", playback.maxLateness().count() / 1000.0,
                playback.totalLateness().count() / 1000.0 / std::max(1, playback.recordsApplied()));
    std::printf("CPU                    %.2f s for %.2f s: %.3f CPU seconds per second of playback\n", cpu,
                wall, cpu / wall);
    return 0;
}
