// A crafted recording of many records 1 ms apart (by default 1,500,000: 25
// minutes, the pointer moving on every record) exported to MP4 in one run:
// the time, the frames written and the progress reports. Not a Google
// Benchmark: a single export is what is measured.
//
//   build/bench/player/dense_export_bench [records] [output.mp4]

#include "player/export/video_export.h"
#include "recording/format/byte_sink.h"
#include "recording/format/recording_writer.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    using namespace pixvane;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    const QGuiApplication app(qtArgc, argv);
    const long records = argc > 1 ? std::atol(argv[1]) : 1'500'000;
    QTemporaryDir dir;
    const QString output =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("dense.mp4"));

    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    MemorySink sink;
    {
        RecordingWriter writer(sink);
        if (writer.start({}, kWidth, kHeight) != RecordingError::None) {
            return 1;
        }
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3, 0x40);
        for (long i = 0; i < records; ++i) {
            const auto time = static_cast<std::int32_t>(i);
            writer.addScreen(pixels.data(), PointerPosition{static_cast<std::int16_t>(i % 300), 10},
                             [time] { return time; });
        }
        writer.finish(defaultPlayerRuntime());
    }
    // The data needs a marker in front of it, as a player image holds one.
    std::vector<std::uint8_t> file = {'@', '#', '$', '@', '#', '$'};
    file.insert(file.end(), sink.bytes().begin(), sink.bytes().end());

    long reports = 0;
    const auto start = std::chrono::steady_clock::now();
    const ExportResult result = exportRecording(file, output, [&reports](double) {
        ++reports;
        return true;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld records (%ld s recorded), %d x %d: %d frames in %.2f s, %ld progress calls, result %d\n",
                records, records / 1000, kWidth, kHeight, result.frames, seconds, reports,
                static_cast<int>(result.error));
    return result.error == ExportError::None ? 0 : 1;
}
