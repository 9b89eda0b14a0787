// libFuzzer target for the recording reader. Built as recording_reader_fuzzer
// with PIXVANE_FUZZ and run by scripts/fuzz recording_reader; every build also links
// it into recording_fuzz_replay, which ctest uses to replay the seeds.

#include "recording/format/recording_reader.h"
#include "recording_fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

using namespace pixvane;

// Small bounds keep one input cheap; the checks they guard are the same.
constexpr ReaderLimits kLimits{1u << 20, 1u << 20};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "recording fuzzer: %s\n", what);
    std::abort();
}

// Plays everything; returns the last record's pointer x (or -1).
int playAll(std::span<const std::uint8_t> file, bool mustOpen) {
    RecordingReader reader;
    const ReadError error = reader.open(file, kLimits);
    if (error != ReadError::None) {
        if (mustOpen) fail("an assembled recording did not open");
        return -1;
    }
    if (reader.frameImage().size() != frameImageSize(reader.width(), reader.height())) {
        fail("frame image has the wrong size");
    }
    int lastX = -1;
    unsigned sum = 0;
    while (true) {
        // A player peeks at every record before applying it.
        const auto peeked = reader.peekRecord();
        const auto record = reader.nextRecord();
        if (peeked != record) fail("peeking saw another record than reading");
        if (!record) break;
        const auto bytes = reader.lastRecordBytes();
        if (bytes.size() < 10 + 6 * static_cast<std::size_t>(record->spanCount))
            fail("record bytes too short");
        lastX = record->pointerX;
        // Read the frame after each record so a stray write shows up at once.
        sum += reader.frameImage().back();
    }
    if (reader.malformedChunks() > reader.chunkCount()) fail("more malformed chunks than chunks");
    volatile unsigned sink = sum;
    (void)sink;
    return lastX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) == fuzz::kWholeFile) {
        playAll({data + 1, size - 1}, false);
        return 0;
    }
    if (size < 3) {
        return 0;
    }
    const int width = data[1] % 16 + 1;
    const int height = data[2] % 16 + 1;
    std::vector<std::uint8_t> raw(data + 3, data + size);
    const auto file = fuzz::assembleRecording(width, height, {raw, fuzz::sentinelChunk()});
    // Whatever the first chunk holds, reading must go on to the good one.
    if (playAll(file, true) != fuzz::kSentinelX) {
        fail("the chunk behind a fuzzed chunk was not played");
    }
    return 0;
}
