/*
 * Builds recording files in memory the way the writer does, for the reader fuzz target. A file is
 * a fixed header and a section marker, then each raw chunk span-filtered, compressed, escaped and
 * closed by a chunk separator. After the chunks come a trailer carrying the screen's frame
 * headers, another section marker and the default player runtime. sentinelChunk gives one known
 * record, so the target can tell that reading went past a fuzzed chunk.
 */
#include "recording_fuzz_input.h"

#include "recording/format/chunk_codec.h"
#include "recording/format/recording_format.h"
#include "recording/format/separator_escape.h"
#include "recording/format/span_filter.h"

#include <cstring>
#include <string_view>

namespace pixvane::fuzz {

namespace {

// resize and copy rather than insert: g++ 12 at -O3 warns (wrongly) that
// inserting a string_view's chars into an empty vector overflows it.
void append(std::vector<std::uint8_t>& out, std::string_view text) {
    // Empty text returns here, so memcpy is never called with a size of zero on what may be an
    // empty vector's data pointer.
    if (text.empty()) {
        return;
    }
    const std::size_t old = out.size();
    out.resize(old + text.size());
    std::memcpy(out.data() + old, text.data(), text.size());
}

}  // namespace

std::vector<std::uint8_t> assembleRecording(int width, int height,
                                            const std::vector<std::vector<std::uint8_t>>& rawChunks) {
    // A static local is built on the first call only, and every later input reuses it.
    static ChunkCompressor compressor;
    std::vector<std::uint8_t> file;
    append(file, "fuzz player @#$@#$ image");
    append(file, recording::kSectionMarker);
    std::vector<std::uint8_t> compressed;
    for (const auto& raw : rawChunks) {
        // The filter works on a copy, so the caller's chunks stay as given.
        std::vector<std::uint8_t> filtered = raw;
        filterSpans(filtered);
        // A chunk the compressor refuses is left out of the file, so the file can hold fewer
        // chunks than were passed.
        if (!compressor.compress(filtered, {}, compressed)) {
            continue;
        }
        escapeChunk(compressed, file);
        append(file, recording::kChunkSeparator);
    }
    RecordingTrailer trailer;
    trailer.duration = 1000;
    trailer.headers = frameImageHeaders(width, height);
    const auto trailerBytes = trailer.toBytes();
    file.insert(file.end(), trailerBytes.begin(), trailerBytes.end());
    append(file, recording::kSectionMarker);
    const auto runtime = defaultPlayerRuntime();
    file.insert(file.end(), runtime.begin(), runtime.end());
    return file;
}

std::vector<std::uint8_t> sentinelChunk() {
    // Room for one frame record header, one row span header and one byte of span data.
    std::vector<std::uint8_t> raw(recording::kFrameRecordHeaderSize + recording::kRowSpanHeaderSize + 1);
    writeFrameRecord(raw.data(), FrameRecord{kSentinelX, 0, 999, 1});
    writeRowSpan(raw.data() + recording::kFrameRecordHeaderSize, RowSpan{55, 1});
    raw.back() = 0xA5;
    return raw;
}

}  // namespace pixvane::fuzz
