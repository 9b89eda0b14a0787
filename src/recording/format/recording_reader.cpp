#include "recording/format/recording_reader.h"

#include "common/little_endian.h"
#include "recording/format/separator_escape.h"
#include "recording/format/span_filter.h"

#include <algorithm>
#include <cstring>

namespace pixvane {

using namespace recording;

namespace {

bool matchesAt(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
    return at <= bytes.size() && bytes.size() - at >= text.size() &&
           std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// A recording kept playable while it is written ends with a tail after
// every chunk, and the next chunk is written over it after the new tail is
// in place (RecordingWriter::keepPlayable). A file cut in between holds the
// old tail whole before the new one: its trailer, a marker and the file's
// own runtime block, which a chunk can never hold (no '@' in a chunk). The
// data goes on before that old trailer.
bool isLeftOverTail(std::span<const std::uint8_t> file, std::size_t marker, std::size_t trailerOffset,
                    std::span<const std::uint8_t> runtime) {
    const std::size_t after = marker + kSectionMarker.size();
    return marker >= kTrailerSize && after <= trailerOffset && trailerOffset - after >= runtime.size() &&
           std::equal(runtime.begin(), runtime.end(), file.begin() + static_cast<std::ptrdiff_t>(after));
}

}  // namespace

ReadError locateRecording(std::span<const std::uint8_t> file, RecordingLayout& layout) {
    const std::size_t runtimeSize = playerRuntimeSizeAtEnd(file);
    if (runtimeSize == 0) {
        return ReadError::NoPlayerRuntime;
    }
    const std::size_t runtimeOffset = file.size() - runtimeSize;
    const std::size_t markerSize = kSectionMarker.size();
    if (runtimeOffset < markerSize + kTrailerSize + markerSize ||
        !matchesAt(file, runtimeOffset - markerSize, kSectionMarker)) {
        return ReadError::NoSectionMarker;
    }
    const std::size_t trailerOffset = runtimeOffset - markerSize - kTrailerSize;
    // The last marker that ends at or before the trailer: escaped chunks hold
    // no '@', so no later match can exist inside the chunk region, except in
    // what is left of a tail that was being written over (see
    // isLeftOverTail).
    const auto runtime = file.subspan(runtimeOffset);
    std::size_t searchEnd = trailerOffset;
    std::size_t regionStart = 0;
    // A writer leaves at most one old tail behind; more are no file of ours,
    // and are not searched past (each search reads back to its marker).
    for (bool skipped = false;; skipped = true) {
        const auto head = file.first(searchEnd);
        const auto found =
            std::find_end(head.begin(), head.end(), kSectionMarker.begin(), kSectionMarker.end());
        if (found == head.end()) {
            return ReadError::NoSectionMarker;
        }
        const auto at = static_cast<std::size_t>(found - head.begin());
        if (skipped || !isLeftOverTail(file, at, trailerOffset, runtime)) {
            regionStart = at + markerSize;
            break;
        }
        searchEnd = at - kTrailerSize;
    }
    layout.chunkRegion = ByteRange{regionStart, trailerOffset - regionStart};
    layout.trailerOffset = trailerOffset;
    layout.runtimeOffset = runtimeOffset;
    return ReadError::None;
}

std::vector<ByteRange> splitChunks(std::span<const std::uint8_t> file, ByteRange region) {
    std::vector<ByteRange> pieces;
    const std::uint8_t* const base = file.data();
    const std::uint8_t* const end = base + region.offset + region.size;
    const std::uint8_t* pieceStart = base + region.offset;
    const std::uint8_t* p = pieceStart;
    const auto addPiece = [&](const std::uint8_t* to) {
        pieces.push_back(ByteRange{static_cast<std::size_t>(pieceStart - base),
                                   static_cast<std::size_t>(to - pieceStart)});
    };
    while (p < end) {
        const void* bar = std::memchr(p, '|', static_cast<std::size_t>(end - p));
        if (!bar) {
            break;
        }
        const std::uint8_t* run = static_cast<const std::uint8_t*>(bar);
        p = run;
        while (p < end && *p == '|') {
            ++p;
        }
        // Escaped chunks hold no '|', so any run of three or more is a
        // separator. Taking the whole run keeps a damaged neighbour (a stray
        // '|' before or after "|||") from costing the next chunk too; shorter
        // runs stay in the piece, which then fails to unescape.
        if (p - run >= static_cast<std::ptrdiff_t>(kChunkSeparator.size())) {
            addPiece(run);
            pieceStart = p;
        }
    }
    if (pieceStart < end) {
        addPiece(end);
    }
    return pieces;
}

ReadError RecordingReader::open(std::span<const std::uint8_t> file, const ReaderLimits& limits) {
    *this = RecordingReader{};
    RecordingLayout layout;
    if (const ReadError error = locateRecording(file, layout); error != ReadError::None) {
        return error;
    }
    m_file = file;
    m_limits = limits;
    m_trailer = RecordingTrailer::fromBytes(file.data() + layout.trailerOffset);
    const int w = m_trailer.width();
    const int h = m_trailer.height();
    const std::uint64_t frameSize =
        kFrameHeaderSize + static_cast<std::uint64_t>(w) * 3 * static_cast<std::uint64_t>(h);
    if (w < 1 || h < 1 || w > limits.maxSide || h > limits.maxSide || frameSize > kMaxFrameImageSize ||
        frameSize > limits.maxFrameImageSize) {
        return ReadError::BadScreenSize;
    }
    // calloc rather than a zero-filled vector: large blocks come from the
    // system as zero pages that take memory only once written.
    m_frame.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(frameSize), 1)));
    if (!m_frame) {
        return ReadError::OutOfMemory;
    }
    m_frameSize = static_cast<std::size_t>(frameSize);
    std::copy(m_trailer.headers.begin(), m_trailer.headers.end(), m_frame.get());
    // No chunk of ours is larger than the record buffer for this screen.
    m_chunkLimit = std::min(limits.maxChunkSize, recordBufferCapacity(w, h));
    m_pieces = splitChunks(file, layout.chunkRegion);
    return ReadError::None;
}

bool RecordingReader::checkRecords(std::span<const std::uint8_t> data) const {
    const std::size_t size = data.size();
    const std::uint64_t frameSize = m_frameSize;
    std::size_t at = 0;
    while (at < size) {
        if (size - at < kFrameRecordHeaderSize) {
            return false;
        }
        const FrameRecord record = readFrameRecord(data.data() + at);
        at += kFrameRecordHeaderSize;
        if (record.spanCount < 0) {
            return false;
        }
        for (int i = 0; i < record.spanCount; ++i) {
            if (size - at < kRowSpanHeaderSize) {
                return false;
            }
            const RowSpan span = readRowSpan(data.data() + at);
            at += kRowSpanHeaderSize;
            // Only the pixel area may be patched: positions 55 ... frame size.
            if (span.length < 1 || span.position <= static_cast<std::int32_t>(kFrameHeaderSize) ||
                static_cast<std::uint64_t>(span.position) - 1 + static_cast<std::uint64_t>(span.length) >
                    frameSize ||
                size - at < static_cast<std::size_t>(span.length)) {
                return false;
            }
            at += static_cast<std::size_t>(span.length);
        }
    }
    return true;
}

bool RecordingReader::loadChunk(ByteRange piece) {
    const auto escaped = m_file.subspan(piece.offset, piece.size);
    if (escaped.empty() || !unescapeChunk(escaped, m_unescaped)) {
        return false;
    }
    // Every record before this chunk has been applied: the pixels, filtered,
    // are the reference the writer compressed it against.
    const std::size_t rowBytes = static_cast<std::size_t>(width()) * 3;
    const auto reachable = reachableRows(pixels(), rowBytes);
    m_filteredReference.resize(reachable.size());
    filterRows(reachable, rowBytes, m_filteredReference);
    const auto data = m_decompressor.decompress(m_unescaped, m_chunkLimit, m_filteredReference);
    if (data.empty() || !checkRecords(data)) {
        return false;
    }
    unfilterSpans(data);
    m_records = data;
    m_at = 0;
    return true;
}

bool RecordingReader::haveRecord() {
    m_lastRecord = {};
    while (m_at >= m_records.size()) {
        m_records = {};
        m_at = 0;
        if (m_nextPiece >= m_pieces.size()) {
            return false;
        }
        if (!loadChunk(m_pieces[m_nextPiece++])) {
            ++m_malformed;
        }
    }
    return true;
}

std::optional<FrameRecord> RecordingReader::peekRecord() {
    if (!haveRecord()) {
        return std::nullopt;
    }
    return readFrameRecord(m_records.data() + m_at);
}

std::optional<FrameRecord> RecordingReader::nextRecord() {
    if (!haveRecord()) {
        return std::nullopt;
    }
    // The chunk was checked as a whole in loadChunk: every header and span
    // below lies inside the data and every span inside the frame's pixels.
    const std::uint8_t* data = m_records.data() + m_at;
    const std::size_t size = applyRecord(data, m_frame.get());
    m_lastRecord = m_records.subspan(m_at, size);
    m_at += size;
    return readFrameRecord(data);
}

}  // namespace pixvane
