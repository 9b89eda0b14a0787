// The editor's picture work on a 3840 x 2160 picture: hiding a 1000 x 1000
// box (pixelated from its surroundings, as a solid box, blurred) beside a
// copy of the same box's pixels, and flattening 50 marks of every kind,
// beside a copy of the whole picture, all measured in the same run. See
// README.md.

#include "editor/bench_pictures.h"
#include "editor/core/blur.h"
#include "editor/core/marks.h"
#include "editor/core/redaction.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace pixvane {
namespace {

const QRect kBox(1400, 600, 1000, 1000);

void BM_CopyBox(benchmark::State& state) {
    QImage picture = fourK();
    QImage target(kBox.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        for (int y = 0; y < kBox.height(); ++y) {
            std::memcpy(target.scanLine(y),
                        picture.constScanLine(kBox.top() + y) + static_cast<std::ptrdiff_t>(kBox.left()) * 4,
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

void BM_Blur(benchmark::State& state) {
    const QImage picture = fourK();
    for (auto _ : state) {
        QImage blurred = blurredBox(picture, kBox);
        benchmark::DoNotOptimize(blurred.constBits());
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
// pixels each as people draw them: boxes of 300 x 200, strokes of 60 points
// across such a box, two-line texts and numbered circles of 48 pixels.
std::vector<Mark> fiftyMarks() {
    const MarkKind kinds[] = {MarkKind::Rectangle, MarkKind::Ellipse,     MarkKind::Line, MarkKind::Arrow,
                              MarkKind::Pen,       MarkKind::Highlighter, MarkKind::Text, MarkKind::Number,
                              MarkKind::Pixelate,  MarkKind::SolidBox,    MarkKind::Blur};
    const TextBackdrop backdrops[] = {TextBackdrop::Outline, TextBackdrop::Box, TextBackdrop::None};
    constexpr int kKinds = sizeof(kinds) / sizeof(kinds[0]);
    std::vector<Mark> marks;
    for (int i = 0; i < 50; ++i) {
        Mark mark;
        mark.kind = kinds[i % kKinds];
        const double x = 100 + (i * 331) % 3400;
        const double y = 100 + (i * 197) % 1800;
        mark.box = mark.kind == MarkKind::Number ? QRectF(x, y, 48, 48) : QRectF(x, y, 300, 200);
        mark.line = mark.kind == MarkKind::Line || mark.kind == MarkKind::Arrow
                        ? QLineF(x, y, x + 300, y + 150)
                        : QLineF();
        if (mark.kind == MarkKind::Pen || mark.kind == MarkKind::Highlighter) {
            // A wavy stroke, as a hand draws one.
            for (int p = 0; p < 60; ++p) {
                mark.points.emplace_back(x + p * 5, y + 100 + 80 * std::sin(p / 6.0));
            }
        }
        mark.text = QStringLiteral("Look here\nand here, %1").arg(i);
        mark.fontSize = 28 + i % 3 * 8;
        mark.backdrop = backdrops[i % 3];
        mark.number = i / kKinds + 1;
        mark.filled = i % 4 == 1;
        mark.width = mark.kind == MarkKind::Highlighter ? 18 : 2 + i % 5;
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

// One mark of each kind painted as the editor's view paints it, over and
// over on the same picture: what each kind costs a repaint.
void BM_PaintOneMark(benchmark::State& state) {
    const char* const names[] = {"rectangle", "ellipse", "line",     "arrow",     "pen", "highlighter",
                                 "text",      "number",  "pixelate", "solid box", "blur"};
    const QImage picture = fourK();
    QImage view = picture.copy();
    const std::vector<Mark> marks = fiftyMarks();
    const auto kind = static_cast<MarkKind>(state.range(0));
    const auto mark = std::find_if(marks.begin(), marks.end(), [&](const Mark& m) { return m.kind == kind; });
    QPainter painter(&view);
    for (auto _ : state) {
        paintMark(painter, *mark, picture);
    }
    painter.end();
    benchmark::DoNotOptimize(view.constBits());
    state.SetLabel(names[state.range(0)]);
}

// What the editor asks of a text mark nudged a pixel: its frame (the hit
// test and the handles), its bounds and its painting, at the new place.
void BM_LongTextNudged(benchmark::State& state) {
    const QImage picture = fourK();
    QImage view = picture.copy();
    Mark mark;
    mark.kind = MarkKind::Text;
    mark.box = QRectF(40, 40, 1, 1);
    mark.text = longText(static_cast<int>(state.range(0)));
    QPainter painter(&view);
    for (auto _ : state) {
        mark = movedMark(mark, QPointF(1, 0));
        benchmark::DoNotOptimize(markFrame(mark));
        benchmark::DoNotOptimize(markBounds(mark));
        paintMark(painter, mark, picture);
    }
    painter.end();
    benchmark::DoNotOptimize(view.constBits());
}

BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flatten50Marks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixelate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolidBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintOneMark)->DenseRange(0, static_cast<int>(MarkKind::Blur))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongTextNudged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pixvane

// Texts and numbers need fonts, and fonts a QGuiApplication; without a
// display it runs on Qt's offscreen platform.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
