#pragma once

// Helpers shared by the recording tests: synthetic screens, recording them
// into memory, replaying files and building files from hand-made records.

#include "recording/format/recording_format.h"
#include "recording/format/recording_reader.h"
#include "recording/format/recording_writer.h"

#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

namespace pixvane::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
bool contains(std::span<const std::uint8_t> haystack, std::string_view needle);
std::size_t countOf(std::span<const std::uint8_t> haystack, std::string_view needle);

// A stand-in for the player executable: holds the marker once, as the real
// one must.
Bytes testPlayerImage();

// One captured screen: pixels as the encoder takes them (bottom-up rows of
// W*3 bytes), the pointer and the time reported when its record completes.
struct Screen {
    Bytes pixels;
    PointerPosition pointer;
    std::int32_t time = 0;
};

// Deterministic sequences of screens with the kinds of change a desktop has.
class ScreenSequence {
  public:
    ScreenSequence(int width, int height, std::uint32_t seed);
    // The current screen after a change; each returns the new screen.
    const Screen& fillRandom();                            // every byte random
    const Screen& fillPattern(std::uint8_t salt);          // every row changes, compresses well
    const Screen& changeRect(int x, int y, int w, int h);  // random bytes in a pixel rectangle
    const Screen& changeByte(std::size_t offset, std::uint8_t value);
    const Screen& movePointer(std::int16_t x, std::int16_t y);
    const Screen& unchanged();
    const Screen& current() const { return m_screen; }
    std::mt19937& random() { return m_random; }

  private:
    const Screen& tick();
    int m_width;
    int m_height;
    std::mt19937 m_random;
    Screen m_screen;
};

struct WrittenRecording {
    Bytes file;
    std::vector<std::size_t> recordedPasses;  // index of every pass that wrote a record
    std::vector<int> recordsPerPass;          // records each of those passes wrote
    std::size_t chunks = 0;
};

// Writes `screens` through RecordingWriter into memory.
WrittenRecording record(int width, int height, const std::vector<Screen>& screens,
                        std::size_t requestedBuffer = recording::kRecordBufferSize,
                        std::span<const std::uint8_t> playerImage = {},
                        ChunkCompression compression = ChunkCompression::InCaller);

// Replays a file; checks that it reproduces every recorded screen and pointer
// byte for byte (gtest assertions inside).
void expectReplays(const WrittenRecording& written, const std::vector<Screen>& screens);

// All record headers a reader yields from `file` (empty when it cannot open).
std::vector<FrameRecord> readAllHeaders(std::span<const std::uint8_t> file, const ReaderLimits& limits = {});

// Raw record bytes, for building chunks by hand.
void appendRecord(Bytes& out, FrameRecord header);
void appendSpan(Bytes& out, std::int32_t position, std::span<const std::uint8_t> data);
void appendSpanHeader(Bytes& out, std::int32_t position, std::int16_t length);

// A file made of the given raw chunks (compressed and escaped like the
// writer does) and a trailer for a W x H screen.
Bytes assembleFile(int width, int height, std::int32_t duration, const std::vector<Bytes>& rawChunks);

// Parses raw (decompressed) records; false when they do not parse exactly.
struct ParsedRecord {
    FrameRecord header;
    std::vector<RowSpan> spans;
};
bool parseRecords(std::span<const std::uint8_t> raw, std::vector<ParsedRecord>& out);

}  // namespace pixvane::testing
