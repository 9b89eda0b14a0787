// Speed of the picture processor's pixel algorithms on full-HD and 4K
// pictures, single thread, each beside a memcpy of the same picture measured
// in the same run. See README.md.

#include "common/picture_bytes.h"
#include "processor/core/geometry.h"
#include "processor/core/pixel_adjustments.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

namespace pixvane {
namespace {

// Something like a photograph: smooth gradients with noise, so that every
// branch a kernel might take is taken in a mix, as it would be on a screen
// capture or a photo.
PictureBytes photoLikePicture(int width, int height) {
    PictureBytes p = makePicture(width, height);
    // A xorshift generator with a fixed seed, so every run and every benchmark sees the same
    // picture.
    std::uint32_t state = 0x9E3779B9u;
    const std::size_t stride = bmpStride(width);
    for (int r = 0; r < height; ++r) {
        // Rows start after the header and lie a stride apart, so any bytes past 3 * width in a row
        // keep what makePicture put there.
        std::uint8_t* row = p.data() + bmp::kHeaderSize + static_cast<std::size_t>(r) * stride;
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Noise runs from -32 to 31. It is added to a gradient across x in the first byte,
            // added at half strength to a gradient down the rows in the second, and subtracted
            // from diagonal stripes repeating every 256 pixels in the third. Clamping keeps each
            // value in 0..255.
            const int noise = static_cast<int>(state & 63) - 32;
            row[3 * x] = static_cast<std::uint8_t>(std::clamp(x * 255 / width + noise, 0, 255));
            row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(r * 255 / height + noise / 2, 0, 255));
            row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(((x + r) & 255) - noise, 0, 255));
        }
    }
    return p;
}

const PictureBytes& benchPicture(int width, int height) {
    // Built once per size and kept for the life of the process. std::map never moves its nodes, so
    // references already returned stay valid when other sizes are added.
    static std::map<std::pair<int, int>, PictureBytes> pictures;
    auto [it, added] = pictures.try_emplace({width, height});
    if (added) {
        it->second = photoLikePicture(width, height);
    }
    return it->second;
}

// Seconds per memcpy of the picture, the best of a few timed batches, kept
// per size so that every benchmark of a size compares with the same figure.
double memcpySeconds(int width, int height) {
    static std::map<std::pair<int, int>, double> seconds;
    // The flag from try_emplace says whether this size is new; a new size is timed once, and every
    // later call returns the stored figure.
    auto [it, added] = seconds.try_emplace({width, height}, 0.0);
    if (added) {
        const PictureBytes& src = benchPicture(width, height);
        PictureBytes dst(src.size());
        constexpr int kBatch = 20;
        double best = 1e9;
        // Five batches of 20 copies each; the fastest batch's mean per copy is kept as the least
        // disturbed figure.
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kBatch; ++i) {
                std::memcpy(dst.data(), src.data(), src.size());
                // Makes each copy count as written memory, so the compiler cannot merge or drop
                // the repeated copies.
                benchmark::ClobberMemory();
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / kBatch);
        }
        it->second = best;
    }
    return it->second;
}

// Runs `op(source, out)` once per iteration into a reused output picture and
// reports the time per run as a multiple of one memcpy of the source.
template <class Op>
void runOnPicture(benchmark::State& state, Op op) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const PictureBytes& source = benchPicture(width, height);
    const PictureSize size{width, height};
    PictureBytes out;
    // An untimed first run skips pictures the operation refuses and gives `out` its size, so the
    // loop times reuse of an output that is already allocated.
    if (!op(source, size, out)) {
        state.SkipWithError("the operation refused the picture");
        return;
    }
    const double memcpyTime = memcpySeconds(width, height);
    for (auto _ : state) {
        op(source, size, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Throughput counts the source bytes per run, whatever size the output has.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.size()));
    // An iteration-invariant rate multiplies the value by iterations over elapsed time, and
    // kInvert flips it. The result is time per run divided by memcpy time: 6 ms per run against 2
    // ms per memcpy shows 3.
    state.counters["x_memcpy"] = benchmark::Counter(
        memcpyTime, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The baseline: its x_memcpy should sit near 1, which checks the hand-timed memcpy figure against
// the same work timed by the library.
void BM_Memcpy(benchmark::State& state) {
    runOnPicture(state, [](const PictureBytes& p, PictureSize, PictureBytes& out) {
        out.resize(p.size());
        std::memcpy(out.data(), p.data(), p.size());
        return true;
    });
}

// Passed directly, so the kernel must take source, size and output and return something that tests
// as success.
void BM_Negative(benchmark::State& state) { runOnPicture(state, invertColours); }

void BM_BrightnessPlus30(benchmark::State& state) {
    runOnPicture(state, [](const PictureBytes& p, PictureSize s, PictureBytes& out) {
        return AdjustBrightness(p, s, 30, out);
    });
}

void BM_PrimaryColourRedPlus30(benchmark::State& state) {
    runOnPicture(state, [](const PictureBytes& p, PictureSize s, PictureBytes& out) {
        return AdjustPrimaryColour(p, s, 30, ColourChannel::Red, out);
    });
}

void BM_ContrastChangePassPlus30(benchmark::State& state) {
    runOnPicture(state, [](const PictureBytes& p, PictureSize s, PictureBytes& out) {
        return adjustContrastAround(p, s, 30, 120, out);
    });
}

void BM_ContrastChangePassMinus30(benchmark::State& state) {
    runOnPicture(state, [](const PictureBytes& p, PictureSize s, PictureBytes& out) {
        return adjustContrastAround(p, s, -30, 120, out);
    });
}

void BM_ContrastMeanPass(benchmark::State& state) {
    // Times only the mean computation. The output is never written, and a picture with no mean is
    // reported as refused.
    runOnPicture(state, [](const PictureBytes& p, PictureSize s, PictureBytes&) {
        const auto mean = contrastMeanLevel(p, s);
        benchmark::DoNotOptimize(mean);
        return mean.has_value();
    });
}

void BM_ContrastWholePlus30(benchmark::State& state) {
    // Timed beside the two separate passes above, so their sum can be compared with the whole
    // call.
    runOnPicture(state, [](const PictureBytes& p, PictureSize s, PictureBytes& out) {
        return AdjustContrast(p, s, 30, out);
    });
}

void BM_SaturationPlus30(benchmark::State& state) {
    runOnPicture(state, [](const PictureBytes& p, PictureSize s, PictureBytes& out) {
        return AdjustSaturation(p, s, 30, out);
    });
}

void BM_SaturationMinus30(benchmark::State& state) {
    runOnPicture(state, [](const PictureBytes& p, PictureSize s, PictureBytes& out) {
        return AdjustSaturation(p, s, -30, out);
    });
}

// Each geometry kernel is passed directly with the same signature; rotations write an output whose
// width and height are swapped against the source's (quarter-turns) or kept (180).
void BM_RotateClockwise(benchmark::State& state) { runOnPicture(state, RotateClockwise); }
void BM_RotateCounterClockwise(benchmark::State& state) { runOnPicture(state, RotateCounterClockwise); }
void BM_Rotate180(benchmark::State& state) { runOnPicture(state, Rotate180); }
void BM_MirrorLeftRight(benchmark::State& state) { runOnPicture(state, mirrorLeftRight); }
void BM_MirrorTopBottom(benchmark::State& state) { runOnPicture(state, mirrorTopBottom); }

void pictureSizes(benchmark::internal::Benchmark* b) {
    // Every benchmark runs at 1920 x 1080 and 3840 x 2160, with the arguments named w and h in the
    // output, and reports milliseconds.
    b->Args({1920, 1080})->Args({3840, 2160})->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Memcpy)->Apply(pictureSizes);
BENCHMARK(BM_Negative)->Apply(pictureSizes);
BENCHMARK(BM_BrightnessPlus30)->Apply(pictureSizes);
BENCHMARK(BM_PrimaryColourRedPlus30)->Apply(pictureSizes);
BENCHMARK(BM_ContrastChangePassPlus30)->Apply(pictureSizes);
BENCHMARK(BM_ContrastChangePassMinus30)->Apply(pictureSizes);
BENCHMARK(BM_ContrastMeanPass)->Apply(pictureSizes);
BENCHMARK(BM_ContrastWholePlus30)->Apply(pictureSizes);
BENCHMARK(BM_SaturationPlus30)->Apply(pictureSizes);
BENCHMARK(BM_SaturationMinus30)->Apply(pictureSizes);
BENCHMARK(BM_RotateClockwise)->Apply(pictureSizes);
BENCHMARK(BM_RotateCounterClockwise)->Apply(pictureSizes);
BENCHMARK(BM_Rotate180)->Apply(pictureSizes);
BENCHMARK(BM_MirrorLeftRight)->Apply(pictureSizes);
BENCHMARK(BM_MirrorTopBottom)->Apply(pictureSizes);

}  // namespace
}  // namespace pixvane

// Supplies main, which parses the benchmark library's flags and runs every registered benchmark.
BENCHMARK_MAIN();
