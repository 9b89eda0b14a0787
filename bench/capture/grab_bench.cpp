// Full-screen grab: MIT-SHM (one reused segment) against plain GetImage,
// beside a memcpy of the same number of bytes measured in the same run.
#include "x11/screen_grabber.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using pixvane::ScreenGrabber;

// Shared body of the two full-screen runs: it skips with an error when the grabber has no display,
// and otherwise counts width × height × 4 bytes per grab. On 1920 x 1080 that is 8,294,400 bytes
// per iteration.
void grabScreen(benchmark::State& state, ScreenGrabber::Mode mode) {
    ScreenGrabber grabber(mode);
    if (!grabber.isValid()) {
        state.SkipWithError("no X display");
        return;
    }
    // In Auto mode the run is skipped when MIT-SHM is not in use, so the SHM result never comes
    // from plain GetImage.
    if (mode == ScreenGrabber::Mode::Auto && !grabber.usesShm()) {
        state.SkipWithError("MIT-SHM unavailable");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(grabber.grabScreen());
    }
    // Width is widened to 64 bits before multiplying, so the whole product is computed in 64 bits.
    const auto bytes =
        static_cast<std::int64_t>(grabber.screenSize().width()) * grabber.screenSize().height() * 4;
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_GrabScreenShm(benchmark::State& state) { grabScreen(state, ScreenGrabber::Mode::Auto); }
void BM_GrabScreenPlain(benchmark::State& state) { grabScreen(state, ScreenGrabber::Mode::PlainOnly); }

// Grabs the whole screen into one QImage reused each iteration; unlike grabScreen it sets no bytes
// processed and does not check usesShm.
void BM_GrabAreaIntoImageShm(benchmark::State& state) {
    ScreenGrabber grabber;
    if (!grabber.isValid()) {
        state.SkipWithError("no X display");
        return;
    }
    QImage image;
    const QRect area(QPoint(0, 0), grabber.screenSize());
    for (auto _ : state) {
        grabber.grab(area, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_MemcpyScreen(benchmark::State& state) {
    ScreenGrabber grabber;
    // Without a display the baseline still runs, at 1920 x 1080: 8,294,400 bytes.
    const QSize size = grabber.isValid() ? grabber.screenSize() : QSize(1920, 1080);
    const std::size_t bytes = static_cast<std::size_t>(size.width()) * size.height() * 4;
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Keeps the copy from being dropped as a store never read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

}  // namespace

// Benchmarks run in the order they are registered here.
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabScreenShm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabAreaIntoImageShm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabScreenPlain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
