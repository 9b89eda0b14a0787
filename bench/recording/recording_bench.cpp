// Encode passes on 1920x1080 screens and chunk compression, beside a plain
// memcpy of one frame; the first pass of a 3840x2160 recording and the chunk
// it makes. See README.md for how to run and the figures.

#include "recording/format/chunk_codec.h"
#include "recording/format/frame_encoder.h"
#include "recording/format/separator_escape.h"
#include "recording/format/span_filter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace pixvane {
namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr std::size_t kRow = kW * 3;
constexpr std::size_t kFrame = kRow * kH;

using Bytes = std::vector<std::uint8_t>;

// Something like a desktop: flat areas, gradients and a band of noisy text.
Bytes desktop(std::uint32_t seed, int width = kW, int height = kH) {
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    Bytes pixels(row * static_cast<std::size_t>(height));
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p =
                pixels.data() + static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x) * 3;
            const bool text = (y / 16) % 5 == 2 && (x / 8) % 7 != 0;
            p[0] = text ? static_cast<std::uint8_t>(random() & 0xF0) : static_cast<std::uint8_t>(x / 8);
            p[1] = text ? p[0] : static_cast<std::uint8_t>(y / 5);
            p[2] = text ? p[0] : 0x60;
        }
    }
    return pixels;
}

void changeArea(Bytes& pixels, int x0, int y0, int w, int h, std::uint8_t salt) {
    for (int y = y0; y < y0 + h; ++y) {
        std::uint8_t* p =
            pixels.data() + static_cast<std::size_t>(y) * kRow + static_cast<std::size_t>(x0) * 3;
        for (int i = 0; i < w * 3; ++i) {
            p[i] = static_cast<std::uint8_t>(p[i] + salt + i);
        }
    }
}

std::int32_t fixedTime() { return 1; }

// Alternates between two screens so that every pass sees the same change.
void runPasses(benchmark::State& state, const Bytes& a, const Bytes& b) {
    std::size_t emitted = 0;
    FrameEncoder encoder(kW, kH, [&](std::span<const std::uint8_t> records) {
        emitted += records.size();
        return true;
    });
    const RecordClock clock = fixedTime;
    encoder.encode(a.data(), {}, clock);
    bool flip = false;
    for (auto _ : state) {
        const PassResult result = encoder.encode((flip ? a : b).data(), {}, clock);
        benchmark::DoNotOptimize(result);
        flip = !flip;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrame));
    state.counters["passes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EncodeUnchanged(benchmark::State& state) {
    const Bytes a = desktop(1);
    runPasses(state, a, a);
}
BENCHMARK(BM_EncodeUnchanged)->Unit(benchmark::kMillisecond);

void BM_EncodeArea400x300(benchmark::State& state) {
    const Bytes a = desktop(1);
    Bytes b = a;
    changeArea(b, 700, 400, 400, 300, 77);
    runPasses(state, a, b);
}
BENCHMARK(BM_EncodeArea400x300)->Unit(benchmark::kMillisecond);

void BM_EncodeEverythingChanged(benchmark::State& state) {
    const Bytes a = desktop(1);
    Bytes b = a;
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(~b[i]);
    runPasses(state, a, b);
}
BENCHMARK(BM_EncodeEverythingChanged)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
    const Bytes a = desktop(1);
    Bytes b(kFrame);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kFrame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrame));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

// A full buffer of records as a recording makes them: the first full frame,
// then passes that change a window-sized area, until the buffer is full.
Bytes realisticChunk() {
    Bytes chunk;
    FrameEncoder encoder(kW, kH, [&](std::span<const std::uint8_t> records) {
        if (chunk.empty()) chunk.assign(records.begin(), records.end());
        return true;
    });
    Bytes screen = desktop(1);
    const RecordClock clock = fixedTime;
    std::mt19937 random(5);
    for (int pass = 0; chunk.empty(); ++pass) {
        encoder.encode(screen.data(), {static_cast<std::int16_t>(pass % kW), 5}, clock);
        changeArea(screen, static_cast<int>(random() % (kW - 400)), static_cast<int>(random() % (kH - 300)),
                   400, 300, static_cast<std::uint8_t>(pass));
    }
    return chunk;
}

// What a chunk is compressed against: the screen it starts from, filtered.
const Bytes& chunkReference() {
    static const Bytes reference = [] {
        const Bytes screen = desktop(1);
        Bytes filtered(screen.size());
        filterRows(screen, kW * 3, filtered);
        return filtered;
    }();
    return reference;
}

void BM_ChunkFilterCompressAndEscape(benchmark::State& state) {
    const Bytes chunk = realisticChunk();
    ChunkCompressor compressor;
    Bytes filtered, compressed, escaped;
    for (auto _ : state) {
        // As the writer's thread does it: the copy it is handed, filtered
        // in place.
        filtered = chunk;
        filterSpans(filtered);
        compressor.compress(filtered, chunkReference(), compressed);
        escaped.clear();
        escapeChunk(compressed, escaped);
        benchmark::DoNotOptimize(escaped.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
    state.counters["chunk MB"] = static_cast<double>(chunk.size()) / 1e6;
    state.counters["ratio"] = static_cast<double>(chunk.size()) / static_cast<double>(escaped.size());
}
BENCHMARK(BM_ChunkFilterCompressAndEscape)->Unit(benchmark::kMillisecond);

void BM_ChunkUnescapeDecompressAndUnfilter(benchmark::State& state) {
    const Bytes chunk = realisticChunk();
    Bytes filtered = chunk, compressed, escaped, unescaped;
    filterSpans(filtered);
    ChunkCompressor().compress(filtered, chunkReference(), compressed);
    escapeChunk(compressed, escaped);
    ChunkDecompressor decompressor;
    for (auto _ : state) {
        unescapeChunk(escaped, unescaped);
        const auto data = decompressor.decompress(unescaped, chunk.size(), chunkReference());
        unfilterSpans(data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_ChunkUnescapeDecompressAndUnfilter)->Unit(benchmark::kMillisecond);

// A 4K screen: what the recording's first pass costs the capture loop (the
// whole screen differs from the black it starts from and goes into the
// record buffer), the chunk that pass makes, which the writer's thread
// compresses while the loop goes on, and a memcpy of the frame beside them.
constexpr int k4kW = 3840;
constexpr int k4kH = 2160;
constexpr std::size_t k4kFrame = static_cast<std::size_t>(k4kW) * 3 * k4kH;

void BM_FirstPass4k(benchmark::State& state) {
    const Bytes screen = desktop(1, k4kW, k4kH);
    const RecordClock clock = fixedTime;
    for (auto _ : state) {
        state.PauseTiming();
        auto encoder =
            std::make_unique<FrameEncoder>(k4kW, k4kH, [](std::span<const std::uint8_t>) { return true; });
        state.ResumeTiming();
        const PassResult result = encoder->encode(screen.data(), {}, clock);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        encoder.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k4kFrame));
}
BENCHMARK(BM_FirstPass4k)->Unit(benchmark::kMillisecond);

void BM_FirstChunk4kFilterCompressAndEscape(benchmark::State& state) {
    Bytes chunk;
    FrameEncoder encoder(k4kW, k4kH, [&](std::span<const std::uint8_t> records) {
        chunk.assign(records.begin(), records.end());
        return true;
    });
    const RecordClock clock = fixedTime;
    encoder.encode(desktop(1, k4kW, k4kH).data(), {}, clock);
    encoder.flush();
    // The first chunk is compressed against the black screen it starts from.
    const Bytes reference(k4kFrame, 0);
    ChunkCompressor compressor;
    Bytes filtered, compressed, escaped;
    for (auto _ : state) {
        filtered = chunk;
        filterSpans(filtered);
        compressor.compress(filtered, reference, compressed);
        escaped.clear();
        escapeChunk(compressed, escaped);
        benchmark::DoNotOptimize(escaped.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
    state.counters["chunk MB"] = static_cast<double>(chunk.size()) / 1e6;
}
BENCHMARK(BM_FirstChunk4kFilterCompressAndEscape)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame4k(benchmark::State& state) {
    const Bytes a = desktop(1, k4kW, k4kH);
    Bytes b(k4kFrame);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), k4kFrame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * k4kFrame));
}
BENCHMARK(BM_MemcpyFrame4k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pixvane

BENCHMARK_MAIN();
