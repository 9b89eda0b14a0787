// Hiding a 1000 x 1000 box of a 3840 x 2160 picture, pixelated from its
// surroundings and as a solid box, beside a copy of the same box's pixels
// measured in the same run. See README.md.

#include "editor/core/redaction.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>

namespace pixvane {
namespace {

QImage fourK() {
    QImage picture(3840, 2160, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            row[x] = qRgb(x & 255, y & 255, (x + y) & 255);
        }
    }
    return picture;
}

const QRect kBox(1400, 600, 1000, 1000);

void BM_CopyBox(benchmark::State& state) {
    QImage picture = fourK();
    QImage target(kBox.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        for (int y = 0; y < kBox.height(); ++y) {
            std::memcpy(target.scanLine(y), picture.constScanLine(kBox.top() + y) + kBox.left() * 4,
                        static_cast<std::size_t>(kBox.width()) * 4);
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_Pixelate(benchmark::State& state) {
    QImage picture = fourK();
    for (auto _ : state) {
        pixelateFromSurroundings(picture, kBox, kSmallestPixelBlock);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void BM_SolidBox(benchmark::State& state) {
    QImage picture = fourK();
    for (auto _ : state) {
        fillSolidBox(picture, kBox, Qt::black);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

BENCHMARK(BM_CopyBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixelate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolidBox)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pixvane

BENCHMARK_MAIN();
