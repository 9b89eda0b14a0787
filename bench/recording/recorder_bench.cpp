// Records the real X screen through the recorder for a number of seconds and
// reports what it cost. See bench/recording/README.md.
//
//   recorder_bench [seconds] [passes-per-second] [file or -] [caller]
//   recorder_bench convert
//
// The screen is the X display's, or the Wayland desktop's (through screen
// copy) when WAYLAND_DISPLAY is set.
//
// Ten seconds at 30 passes a second into a temporary file by default (0
// passes a second: as fast as it goes); "caller" compresses the chunks in the
// capture loop instead of beside it. It prints the passes run and their
// rate, the file's size and chunks, the CPU time of this process per second
// of recording (user + system from getrusage: the X server's share is not in
// it) and how long finishing the file took after the stop.
//
// "convert" times the conversion of a 1920 x 1080 RGB32 grab into the frame
// rows the encoder takes, against a memcpy of the grab.

#include "recording/format/recording_reader.h"
#include "recording/player_image/player_image.h"
#include "recording/recorder/frame_rows.h"
#include "recording/recorder/recorder.h"
#include "wayland/wayland_screen_source.h"
#include "x11/xcb_screen_source.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pixvane;
using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int convert() {
    QImage screen(1920, 1080, QImage::Format_RGB32);
    std::mt19937 random(1);
    for (int y = 0; y < screen.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(screen.scanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            line[x] = random();
        }
    }
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(1920) * 1080 * 3);
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(screen.sizeInBytes()));
    constexpr int kRounds = 300;
    const ScreenFrame frame{
        screen.constBits(), static_cast<std::size_t>(screen.bytesPerLine()), screen.size(), {screen.rect()}};
    std::vector<RowWindow> windows;
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            writeChangedRows(frame, rows, windows);
        }
        const double convertMs = secondsSince(start) * 1000 / kRounds;
        start = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            std::memcpy(copy.data(), screen.constBits(), copy.size());
            // Keeps the copy from being optimised away.
            screen.bits()[i % 4] = copy[static_cast<std::size_t>(i) * 7 % copy.size()];
        }
        const double copyMs = secondsSince(start) * 1000 / kRounds;
        std::printf(
            "1920 x 1080 RGB32 -> bottom-up BGR rows: %.3f ms; memcpy of the grab (8.3 MB): %.3f ms\n",
            convertMs, copyMs);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "convert") == 0) {
        return convert();
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 30;
    QTemporaryDir dir;
    const QString file = argc > 3 && std::strcmp(argv[3], "-") != 0
                             ? QString::fromLocal8Bit(argv[3])
                             : dir.filePath(QStringLiteral("bench.exe"));
    RecorderOptions options;
    options.passesPerSecond = rate;
    if (argc > 4 && std::strcmp(argv[4], "caller") == 0) {
        options.compression = ChunkCompression::InCaller;
    }
    const bool onWayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    const ScreenSourceFactory screens =
        onWayland ? WaylandScreenSource::factory() : XcbScreenSource::factory();
    {
        const std::unique_ptr<ScreenSource> probe = screens();
        if (probe->currentScreenSize().isEmpty() || !probe->prepareRecording().isEmpty()) {
            std::fprintf(stderr, "recorder_bench: no X display, nor a Wayland one with screen copy\n");
            return 1;
        }
        std::printf("%s screen %d x %d, %d passes/s asked (0: unpaced), %.1f s, chunks compressed %s\n",
                    onWayland ? "Wayland" : "X11", probe->currentScreenSize().width(),
                    probe->currentScreenSize().height(), rate, seconds,
                    options.compression == ChunkCompression::InCaller ? "in the loop" : "beside it");
    }

    Recorder recorder(screens, playerImage(), playerRuntime());
    std::atomic<double> loopEnded{0};
    const Clock::time_point start = Clock::now();
    const double cpuAtStart = cpuSeconds();
    std::atomic<double> cpuAtLoopEnd{0};
    RecordingOutcome outcome;
    RecorderCallbacks callbacks;
    callbacks.finishing = [&] {
        loopEnded = secondsSince(start);
        cpuAtLoopEnd = cpuSeconds();
    };
    callbacks.finished = [&outcome](const RecordingOutcome& o) { outcome = o; };
    if (!recorder.PrepareRecording(file, options, callbacks)) {
        std::fprintf(stderr, "recorder_bench: the recording did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    recorder.requestStop();
    recorder.wait();
    const double total = secondsSince(start);
    const double recording = loopEnded.load();
    if (outcome.end != RecordingEnd::Stopped) {
        std::fprintf(stderr, "recorder_bench: the recording ended early: %s\n", qPrintable(outcome.detail));
    }
    const auto bytes = QFileInfo(file).size();
    std::printf("passes %lld in %.3f s: %.1f passes/s\n", static_cast<long long>(outcome.passes), recording,
                static_cast<double>(outcome.passes) / recording);
    std::printf("file %lld bytes (%.1f KB/s of recording), %zu chunks, duration %d ms\n",
                static_cast<long long>(bytes), static_cast<double>(bytes) / 1024 / recording, outcome.chunks,
                outcome.duration);
    // What the screen gave: the records that changed something, and how many
    // changed bytes (spans) they held, for comparing two screens' activity.
    QFile recorded(file);
    if (recorded.open(QIODevice::ReadOnly)) {
        const QByteArray whole = recorded.readAll();
        RecordingReader reader;
        if (reader.open(std::span(reinterpret_cast<const std::uint8_t*>(whole.constData()),
                                  static_cast<std::size_t>(whole.size()))) == ReadError::None) {
            long records = 0;
            long spans = 0;
            while (const std::optional<FrameRecord> record = reader.nextRecord()) {
                ++records;
                spans += record->spanCount;
            }
            std::printf("records %ld (%.1f a second), %ld spans\n", records,
                        static_cast<double>(records) / recording, spans);
        }
    }
    std::printf("CPU %.3f s per second of recording; finishing the file took %.3f s (%.3f CPU s)\n",
                (cpuAtLoopEnd.load() - cpuAtStart) / recording, total - recording,
                cpuSeconds() - cpuAtLoopEnd.load());
    return 0;
}
