#pragma once

// Finds the recording data in a whole recording file and replays its frame
// records into a frame image, one record per call.
//
// Locating, from the end of the file, so that no byte of a chunk or of the
// trailer can mislead it:
//   1. PlayerRuntime ends the file with its length and signature.
//   2. The 6 bytes before it must be the section marker.
//   3. The 58 bytes before that marker are the RecordingTrailer.
//   4. The chunk region begins after the last marker that ends at or before
//      the trailer. Escaped chunks hold no '@', so that is the marker written
//      after PlayerImage, whatever PlayerImage itself contains; or the old
//      tail of a file cut while a chunk was written over it (a marker
//      followed by the file's own runtime), which is passed over once.
// The chunk region is split at every "|||" (see splitChunks); each piece is unescaped,
// decompressed and checked as a whole before any of its records is applied:
// a malformed piece yields no records and reading goes on with the next.
//
// The reader never reads or writes outside the file, the decompressed chunk
// or the frame image, whatever the file holds.

#include "recording/format/chunk_codec.h"
#include "recording/format/recording_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pixvane {

enum class ReadError {
    None,
    NoPlayerRuntime,  // the file does not end with a runtime block
    NoSectionMarker,  // a marker is missing where the layout needs one
    BadScreenSize,    // the trailer's W or H is 0, or the frame exceeds the limits
    OutOfMemory,      // the frame image could not be allocated
};

// Bounds a player can set on what a file may make it allocate.
struct ReaderLimits {
    std::uint64_t maxFrameImageSize = recording::kMaxFrameImageSize;
    std::size_t maxChunkSize = SIZE_MAX;      // further capped by recordBufferCapacity(W, H)
    int maxSide = recording::kMaxScreenSide;  // for W and for H
};

struct ByteRange {
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct RecordingLayout {
    ByteRange chunkRegion;  // between the first marker and the trailer
    std::size_t trailerOffset = 0;
    std::size_t runtimeOffset = 0;
};

ReadError locateRecording(std::span<const std::uint8_t> file, RecordingLayout& layout);

// The pieces of the chunk region between separators, in order. A separator
// is any run of three or more '|'. A well-formed region ends with one; bytes
// after the last separator form a last piece.
std::vector<ByteRange> splitChunks(std::span<const std::uint8_t> file, ByteRange region);

class RecordingReader {
  public:
    // Reads the layout and the trailer of `file` and builds the frame image.
    // The reader keeps a view of `file`, which must outlive its use. When the
    // screen size is refused, width() and height() still tell what the
    // trailer claimed.
    //
    // The frame's pixels are zero pages from the system, so a large frame
    // costs memory only where records write to it: a recording of a screen
    // that stayed black needs almost none, whatever its size.
    ReadError open(std::span<const std::uint8_t> file, const ReaderLimits& limits = {});

    int width() const { return m_trailer.width(); }
    int height() const { return m_trailer.height(); }
    std::int32_t duration() const { return m_trailer.duration; }
    const RecordingTrailer& trailer() const { return m_trailer; }
    std::size_t chunkCount() const { return m_pieces.size(); }

    // 54 header bytes (the trailer's) and H rows of W*3 bytes, bottom row first.
    std::span<const std::uint8_t> frameImage() const { return {m_frame.get(), m_frameSize}; }
    std::span<const std::uint8_t> pixels() const { return frameImage().subspan(recording::kFrameHeaderSize); }

    // Applies the next record's spans to the frame image and returns its
    // header; nothing when the recording has no further record.
    std::optional<FrameRecord> nextRecord();

    // The header of the record that nextRecord() would apply, without
    // applying it: a player waits for its time without showing it early.
    std::optional<FrameRecord> peekRecord();

    // The bytes of the record that the last nextRecord() applied (its header
    // and spans, checked), so that a player can see which pixels changed.
    // Valid until the next call of nextRecord() or peekRecord().
    std::span<const std::uint8_t> lastRecordBytes() const { return m_lastRecord; }

    // Index of the piece (see chunkCount) that the last record came from.
    std::size_t currentChunk() const { return m_nextPiece == 0 ? 0 : m_nextPiece - 1; }

    // Pieces that failed to unescape, decompress or check so far.
    std::size_t malformedChunks() const { return m_malformed; }

  private:
    bool loadChunk(ByteRange piece);
    bool checkRecords(std::span<const std::uint8_t> data) const;
    bool haveRecord();

    struct Free {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };

    std::span<const std::uint8_t> m_file;
    ReaderLimits m_limits;
    RecordingTrailer m_trailer;
    std::unique_ptr<std::uint8_t[], Free> m_frame;  // from calloc: see open()
    std::size_t m_frameSize = 0;
    std::vector<ByteRange> m_pieces;
    std::size_t m_nextPiece = 0;
    std::size_t m_malformed = 0;
    std::size_t m_chunkLimit = 0;

    std::vector<std::uint8_t> m_unescaped;
    ChunkDecompressor m_decompressor;
    std::vector<std::uint8_t> m_filteredReference;  // made when the first chunk is read
    std::span<const std::uint8_t> m_records;        // decompressed, checked
    std::size_t m_at = 0;
    std::span<const std::uint8_t> m_lastRecord;
};

}  // namespace pixvane
