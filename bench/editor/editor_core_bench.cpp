// The editor's picture work on a 3840 x 2160 picture: hiding a 1000 x 1000
// box (pixelated from its surroundings, and as a solid box) beside a copy of
// the same box's pixels, and flattening 50 marks of every kind, beside a
// copy of the whole picture, all measured in the same run. See README.md.

#include "editor/core/marks.h"
#include "editor/core/redaction.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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

void BM_CopyPicture(benchmark::State& state) {
    const QImage picture = fourK();
    for (auto _ : state) {
        QImage copy = picture.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}

// 50 marks spread over the picture, every kind in turn, a few hundred
// pixels each as people draw them.
std::vector<Mark> fiftyMarks() {
    const MarkKind kinds[] = {MarkKind::Rectangle, MarkKind::Ellipse,  MarkKind::Line,
                              MarkKind::Arrow,     MarkKind::Pixelate, MarkKind::SolidBox};
    std::vector<Mark> marks;
    for (int i = 0; i < 50; ++i) {
        Mark mark;
        mark.kind = kinds[i % 6];
        const double x = 100 + (i * 331) % 3400;
        const double y = 100 + (i * 197) % 1800;
        mark.box = QRectF(x, y, 300, 200);
        mark.line = mark.kind == MarkKind::Line || mark.kind == MarkKind::Arrow
                        ? QLineF(x, y, x + 300, y + 150)
                        : QLineF();
        mark.filled = i % 4 == 1;
        mark.width = 2 + i % 5;
        mark.colour = QColor::fromHsv((i * 37) % 360, 220, 230);
        marks.push_back(mark);
    }
    return marks;
}

void BM_Flatten50Marks(benchmark::State& state) {
    const QImage picture = fourK();
    const std::vector<Mark> marks = fiftyMarks();
    for (auto _ : state) {
        QImage result = flattenMarks(picture, marks);
        benchmark::DoNotOptimize(result.constBits());
    }
}

BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flatten50Marks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixelate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolidBox)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pixvane

BENCHMARK_MAIN();
