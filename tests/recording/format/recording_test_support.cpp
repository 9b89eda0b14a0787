/*
 * Helpers for the recording tests. ScreenSequence makes screens from a seeded mt19937, each change
 * advancing the time; record drives RecordingWriter over them into a MemorySink and notes which
 * passes wrote records and how many, and expectReplays reads the file back in that order, checking
 * each pass's records and then its pixels. assembleFile and the append helpers build files from
 * raw records by hand, and parseRecords splits raw records back into headers and spans.
 */
#include "recording_test_support.h"

#include "common/little_endian.h"
#include "recording/format/byte_sink.h"
#include "recording/format/chunk_codec.h"
#include "recording/format/recording_writer.h"
#include "recording/format/separator_escape.h"
#include "recording/format/span_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace pixvane::testing {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Counts overlapping matches, since the search resumes one byte after each start: "||||" holds
// "|||" twice. An empty needle matches at every position, giving the haystack's size.
std::size_t countOf(std::span<const std::uint8_t> haystack, std::string_view needle) {
    std::size_t count = 0;
    auto it = haystack.begin();
    while (true) {
        it = std::search(it, haystack.end(), needle.begin(), needle.end());
        if (it == haystack.end()) {
            return count;
        }
        ++count;
        ++it;
    }
}

bool contains(std::span<const std::uint8_t> haystack, std::string_view needle) {
    return countOf(haystack, needle) > 0;
}

// The literal is split after \x7f so the hex escape ends there; written as one string, the E after
// it would be read as part of the escape. The marker follows once, then 200 bytes of i * 37 modulo
// 256.
Bytes testPlayerImage() {
    Bytes image = bytesOf(
        "\x7f"
        "ELF test player ");
    const Bytes marker = bytesOf(recording::kSectionMarker);
    image.insert(image.end(), marker.begin(), marker.end());
    for (int i = 0; i < 200; ++i) {
        image.push_back(static_cast<std::uint8_t>(i * 37));
    }
    return image;
}

// Starts black: width * 3 * height zero bytes, time 0.
ScreenSequence::ScreenSequence(int width, int height, std::uint32_t seed)
    : m_width(width), m_height(height), m_random(seed) {
    m_screen.pixels.assign(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height), 0);
}

// Every change ends here, advancing the time by 1 to 40, so successive screens have strictly
// increasing times. The result refers to the one internal screen; callers keep copies, as
// push_back does.
const Screen& ScreenSequence::tick() {
    m_screen.time += 1 + static_cast<std::int32_t>(m_random() % 40);
    return m_screen;
}

const Screen& ScreenSequence::fillRandom() {
    for (auto& b : m_screen.pixels) {
        b = static_cast<std::uint8_t>(m_random());
    }
    return tick();
}

// Byte i gets its pixel column plus 7 times its stored row plus salt, modulo 256: in a 2-pixel row
// of 6 bytes, byte 10 is byte 4 of stored row 1, so 1 + 7 + salt.
const Screen& ScreenSequence::fillPattern(std::uint8_t salt) {
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 3;
    for (std::size_t i = 0; i < m_screen.pixels.size(); ++i) {
        // Differs from any other salt in every row's first and last byte.
        m_screen.pixels[i] = static_cast<std::uint8_t>((i % rowBytes) / 3 + (i / rowBytes) * 7 + salt);
    }
    return tick();
}

// Row y is stored at m_height - 1 - y because rows are bottom-up: on a 48-row screen y = 0 is
// stored row 47. The rectangle must lie inside the screen.
const Screen& ScreenSequence::changeRect(int x, int y, int w, int h) {
    for (int row = y; row < y + h; ++row) {
        std::uint8_t* p =
            m_screen.pixels.data() + (static_cast<std::size_t>(m_height - 1 - row) * m_width + x) * 3;
        for (int i = 0; i < w * 3; ++i) {
            p[i] = static_cast<std::uint8_t>(m_random());
        }
    }
    return tick();
}

// The offset must be below the pixel byte count.
const Screen& ScreenSequence::changeByte(std::size_t offset, std::uint8_t value) {
    m_screen.pixels[offset] = value;
    return tick();
}

const Screen& ScreenSequence::movePointer(std::int16_t x, std::int16_t y) {
    m_screen.pointer = PointerPosition{x, y};
    return tick();
}

const Screen& ScreenSequence::unchanged() { return tick(); }

// Failures are recorded with EXPECT, so the loop runs on to finish and the bytes written are still
// returned.
WrittenRecording record(int width, int height, const std::vector<Screen>& screens,
                        std::size_t requestedBuffer, std::span<const std::uint8_t> playerImage,
                        ChunkCompression compression) {
    WrittenRecording written;
    MemorySink sink;
    RecordingWriter writer(sink, compression);
    // Lives for the whole call because playerImage may point into it; an empty image passed in
    // therefore means the test player image.
    const Bytes defaultImage = testPlayerImage();
    if (playerImage.empty()) {
        playerImage = defaultImage;
    }
    EXPECT_EQ(writer.start(playerImage, width, height, requestedBuffer), RecordingError::None);
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Screen& screen = screens[i];
        const std::int32_t time = screen.time;
        EXPECT_EQ(writer.addScreen(screen.pixels.data(), screen.pointer, [time] { return time; }),
                  RecordingError::None);
        // Only passes that produced records are kept, with their counts, in the order
        // expectReplays reads them.
        if (writer.lastPass().records > 0) {
            written.recordedPasses.push_back(i);
            written.recordsPerPass.push_back(writer.lastPass().records);
        }
    }
    EXPECT_EQ(writer.finish(defaultPlayerRuntime()), RecordingError::None);
    written.chunks = writer.chunksWritten();
    written.file = sink.take();
    return written;
}

// For each recorded pass it reads that many records, each carrying that pass's pointer and time,
// then compares the reader's pixels with that pass's screen. A failed ASSERT leaves this helper
// early, not the calling test.
void expectReplays(const WrittenRecording& written, const std::vector<Screen>& screens) {
    RecordingReader reader;
    ASSERT_EQ(reader.open(written.file), ReadError::None);
    for (std::size_t n = 0; n < written.recordedPasses.size(); ++n) {
        const std::size_t pass = written.recordedPasses[n];
        const Screen& screen = screens[pass];
        for (int r = 0; r < written.recordsPerPass[n]; ++r) {
            const auto record = reader.nextRecord();
            ASSERT_TRUE(record.has_value()) << "pass " << pass << " record " << r;
            EXPECT_EQ(record->pointerX, screen.pointer.x);
            EXPECT_EQ(record->pointerY, screen.pointer.y);
            EXPECT_EQ(record->time, screen.time);
        }
        const auto pixels = reader.pixels();
        ASSERT_EQ(pixels.size(), screen.pixels.size());
        ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), screen.pixels.begin()))
            << "frame of pass " << pass << " differs";
    }
    EXPECT_FALSE(reader.nextRecord().has_value());
    EXPECT_EQ(reader.malformedChunks(), 0u);
    EXPECT_EQ(reader.chunkCount(), written.chunks);
    // The duration must equal the time of the last pass that wrote records, or 0 when none did.
    const std::int32_t lastTime =
        written.recordedPasses.empty() ? 0 : screens[written.recordedPasses.back()].time;
    EXPECT_EQ(reader.duration(), lastTime);
}

// A file that fails to open gives an empty list, the same as a file with no records.
std::vector<FrameRecord> readAllHeaders(std::span<const std::uint8_t> file, const ReaderLimits& limits) {
    std::vector<FrameRecord> headers;
    RecordingReader reader;
    if (reader.open(file, limits) != ReadError::None) {
        return headers;
    }
    while (const auto record = reader.nextRecord()) {
        headers.push_back(*record);
    }
    return headers;
}

// Grows by the fixed header size and encodes the header in place after what is already there.
void appendRecord(Bytes& out, FrameRecord header) {
    const std::size_t at = out.size();
    out.resize(at + recording::kFrameRecordHeaderSize);
    writeFrameRecord(out.data() + at, header);
}

void appendSpanHeader(Bytes& out, std::int32_t position, std::int16_t length) {
    const std::size_t at = out.size();
    out.resize(at + recording::kRowSpanHeaderSize);
    writeRowSpan(out.data() + at, RowSpan{position, length});
}

// The length field is data.size() cast to int16.
void appendSpan(Bytes& out, std::int32_t position, std::span<const std::uint8_t> data) {
    appendSpanHeader(out, position, static_cast<std::int16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Lays out a file as the writer does: player image, marker, each chunk filtered, compressed,
// escaped into file and followed by the separator, then trailer, marker and runtime.
Bytes assembleFile(int width, int height, std::int32_t duration, const std::vector<Bytes>& rawChunks) {
    Bytes file = testPlayerImage();
    const Bytes marker = bytesOf(recording::kSectionMarker);
    file.insert(file.end(), marker.begin(), marker.end());
    ChunkCompressor compressor;
    Bytes compressed;
    for (const Bytes& raw : rawChunks) {
        // Filtered as the writer does; a chunk that is no run of records is
        // filtered up to where it stops being one.
        Bytes filtered = raw;
        filterSpans(filtered);
        EXPECT_TRUE(compressor.compress(filtered, {}, compressed));
        escapeChunk(compressed, file);
        const Bytes separator = bytesOf(recording::kChunkSeparator);
        file.insert(file.end(), separator.begin(), separator.end());
    }
    RecordingTrailer trailer;
    trailer.duration = duration;
    trailer.headers = frameImageHeaders(width, height);
    const auto trailerBytes = trailer.toBytes();
    file.insert(file.end(), trailerBytes.begin(), trailerBytes.end());
    file.insert(file.end(), marker.begin(), marker.end());
    const auto runtime = defaultPlayerRuntime();
    file.insert(file.end(), runtime.begin(), runtime.end());
    return file;
}

// Walks a header, its span headers and span bytes in turn, returning false on truncation or a span
// length below 1. Span data is skipped; records parsed before a failure stay in out, and empty
// input returns true.
bool parseRecords(std::span<const std::uint8_t> raw, std::vector<ParsedRecord>& out) {
    std::size_t at = 0;
    while (at < raw.size()) {
        if (raw.size() - at < recording::kFrameRecordHeaderSize) {
            return false;
        }
        ParsedRecord record;
        record.header = readFrameRecord(raw.data() + at);
        at += recording::kFrameRecordHeaderSize;
        for (int i = 0; i < record.header.spanCount; ++i) {
            if (raw.size() - at < recording::kRowSpanHeaderSize) {
                return false;
            }
            const RowSpan span = readRowSpan(raw.data() + at);
            at += recording::kRowSpanHeaderSize;
            if (span.length < 1 || raw.size() - at < static_cast<std::size_t>(span.length)) {
                return false;
            }
            at += static_cast<std::size_t>(span.length);
            record.spans.push_back(span);
        }
        out.push_back(std::move(record));
    }
    return true;
}

}  // namespace pixvane::testing
