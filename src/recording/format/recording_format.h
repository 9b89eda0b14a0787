#pragma once

// The items of a recording file and the numbers that bind writer and reader.
//
// File layout, front to back, nothing between the items:
//   PlayerImage | "@#$@#$" | (escaped chunk "|||")* | RecordingTrailer (58) | "@#$@#$" | PlayerRuntime
//
// A chunk is a run of complete FrameRecords compressed as one zstd frame and
// then escaped (separator_escape.h) so that it holds neither a '|' nor an '@'
// byte: no separator and no marker can appear inside it, whatever the pixels
// or the compressor produce. The trailer is found by position (the 58 bytes
// before the second marker), never by searching, so its bytes may be anything.
// PlayerRuntime ends with its own length and a signature, which lets a reader
// find the end of the recording data from the end of the file.

#include "common/picture_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace pixvane {

namespace recording {
inline constexpr std::string_view kSectionMarker = "@#$@#$";
inline constexpr std::string_view kChunkSeparator = "|||";

inline constexpr std::size_t kFrameRecordHeaderSize = 10;
inline constexpr std::size_t kRowSpanHeaderSize = 6;
inline constexpr std::size_t kTrailerSize = 58;
inline constexpr std::size_t kFrameHeaderSize = bmp::kHeaderSize;  // 54 bytes before the pixels

// The record buffer's nominal size; a screen whose worst-case frame does not
// fit gets a larger buffer (recordBufferCapacity).
inline constexpr std::size_t kRecordBufferSize = 16'000'000;
// Room kept free behind every append: a span header and the next record's
// header slot always fit.
inline constexpr std::size_t kBufferMargin = 16;

inline constexpr std::size_t kMaxSpanLength = 32'767;  // int16 length field
inline constexpr int kMaxSpanCount = 32'767;           // int16 span count

// Width and height are read back from the low 16 bits of the BMP header
// fields, and span positions are int32, which bounds the screen size.
inline constexpr int kMaxScreenSide = 65'535;
inline constexpr std::uint64_t kMaxFrameImageSize = 2'147'483'647;  // largest int32 position

// zstd settings shared by writer and reader: the window covers a chunk and
// the screen it is compressed against (see chunk_codec.h) for screens up to
// 2560 x 1600; on larger ones the oldest part of the screen is out of reach.
// Level 1: on filtered screen content it packs as tight as level 3 (a
// little tighter on noisy photographs) in less time.
inline constexpr int kZstdLevel = 1;
inline constexpr int kZstdWindowLog = 25;

// PlayerRuntime ends with: u32 little-endian length of the whole block, then
// this signature.
inline constexpr std::array<std::uint8_t, 8> kRuntimeSignature = {'P', 'X', 'V', 'R', 'T', 'M', 0x01, 0x1A};
inline constexpr std::size_t kRuntimeFooterSize = 4 + kRuntimeSignature.size();
}  // namespace recording

// The 10-byte header in front of a frame's spans.
struct FrameRecord {
    std::int16_t pointerX = 0;
    std::int16_t pointerY = 0;
    std::int32_t time = 0;  // milliseconds since the capture loop began
    std::int16_t spanCount = 0;

    friend bool operator==(const FrameRecord&, const FrameRecord&) = default;
};

// The 6-byte header in front of a span's bytes.
struct RowSpan {
    std::int32_t position = 0;  // 1-based position in the frame image
    std::int16_t length = 0;
};

void writeFrameRecord(std::uint8_t* out, const FrameRecord& record);
FrameRecord readFrameRecord(const std::uint8_t* in);
void writeRowSpan(std::uint8_t* out, const RowSpan& span);
RowSpan readRowSpan(const std::uint8_t* in);

// Copies the spans of the record at `record` into `frameImage` (54 header
// bytes, then the pixels) and returns the record's size. The record must
// have been checked against the frame's size: nothing is checked here.
std::size_t applyRecord(const std::uint8_t* record, std::uint8_t* frameImage);

struct PointerPosition {
    std::int16_t x = 0;
    std::int16_t y = 0;

    // Where the recorder has never been told where the pointer is (a desktop
    // that draws it into the pixels itself), its records say so with both
    // coordinates at the smallest int16, a place no real position is
    // recorded at; players then draw no pointer. A player that does not know
    // this draws its arrow 32,768 pixels above and left of the picture,
    // where nothing of it is seen either.
    static constexpr PointerPosition unknown() { return {kUnknownCoordinate, kUnknownCoordinate}; }
    bool isKnown() const { return x != kUnknownCoordinate || y != kUnknownCoordinate; }

    friend bool operator==(const PointerPosition&, const PointerPosition&) = default;

  private:
    static constexpr std::int16_t kUnknownCoordinate = std::numeric_limits<std::int16_t>::min();
};

// Duration and the frame image's 54 header bytes; W and H come from those.
struct RecordingTrailer {
    std::int32_t duration = 0;
    std::array<std::uint8_t, recording::kFrameHeaderSize> headers{};

    std::array<std::uint8_t, recording::kTrailerSize> toBytes() const;
    static RecordingTrailer fromBytes(const std::uint8_t* bytes);
    // W and H as the reader takes them: the low 16 bits of the header fields.
    int width() const;
    int height() const;
};

// What can go wrong on the writing side; pure code reports by value.
enum class RecordingError {
    None,
    UnsupportedScreenSize,  // see checkScreenSize
    NotStarted,
    AlreadyFinished,
    CompressionFailed,
    WriteFailed,
    BadPlayerRuntime,  // the block does not end with its length and signature
};

// A screen is recordable when 1 <= W, H <= 65,535 and 54 + W*H*3 fits an
// int32 position. Everything else is refused before a byte is written.
bool isRecordableScreen(int width, int height);

// Spans per row (a row longer than 32,767 bytes is cut into several spans),
// spans and records of a frame in which every row changed, and its bytes.
struct FrameBudget {
    std::size_t spansPerRow = 0;
    std::size_t spans = 0;
    std::size_t records = 0;  // a frame with more than 32,767 spans takes several records
    std::size_t bytes = 0;
};
FrameBudget worstCaseFrame(int width, int height);

// The record buffer for a screen: the requested size (at most the nominal
// 16,000,000 bytes), grown when needed so that a worst-case frame plus the
// margin always fits. A chunk never holds more bytes than this, so the reader
// uses the same figure as its bound for a decompressed chunk.
std::size_t recordBufferCapacity(int width, int height, std::size_t requested = recording::kRecordBufferSize);

// The 54 header bytes of the frame image. Rows are W*3 bytes with no padding,
// so the file-size and image-size fields give the unpadded sizes.
std::array<std::uint8_t, recording::kFrameHeaderSize> frameImageHeaders(int width, int height);
inline std::size_t frameImageSize(int width, int height) {
    return recording::kFrameHeaderSize +
           static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height);
}

// PlayerRuntime: `content` followed by the footer (length and signature).
std::vector<std::uint8_t> makePlayerRuntime(std::span<const std::uint8_t> content);
// The small constant block used until the player's real runtime is embedded.
std::span<const std::uint8_t> defaultPlayerRuntime();
// Size of the runtime block that ends `bytes`, or 0 when `bytes` does not end
// with a valid footer.
std::size_t playerRuntimeSizeAtEnd(std::span<const std::uint8_t> bytes);
// The same from the last kRuntimeFooterSize bytes of a file of `fileSize`
// bytes: the one check of "this ends like a recording" that every reader uses.
std::size_t runtimeSizeFromFooter(std::span<const std::uint8_t, recording::kRuntimeFooterSize> footer,
                                  std::uint64_t fileSize);

}  // namespace pixvane
