#include "recording/format/frame_encoder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace pixvane {

using namespace recording;

static_assert(std::endian::native == std::endian::little,
              "the word-wise comparison maps bit positions to byte order");

namespace {

std::uint64_t loadWord(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

}  // namespace

std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t diff = loadWord(a + i) ^ loadWord(b + i);
        if (diff != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
        }
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

std::size_t lastDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t n) {
    std::size_t end = n;  // bytes [end, n) are equal
    for (; end >= from + 8; end -= 8) {
        const std::uint64_t diff = loadWord(a + end - 8) ^ loadWord(b + end - 8);
        if (diff != 0) {
            return end - 8 + static_cast<std::size_t>(63 - std::countl_zero(diff)) / 8;
        }
    }
    while (end > from && a[end - 1] == b[end - 1]) {
        --end;
    }
    return end == from ? from : end - 1;
}

FrameEncoder::FrameEncoder(int width, int height, ChunkHandler onChunk, std::size_t requestedBuffer)
    : m_width(width),
      m_height(height),
      m_rowBytes(static_cast<std::size_t>(width) * 3),
      m_onChunk(std::move(onChunk)),
      m_previous(m_rowBytes * static_cast<std::size_t>(height), 0),
      m_buffer(recordBufferCapacity(width, height, requestedBuffer)) {
    assert(isRecordableScreen(width, height));
}

PassResult FrameEncoder::encode(const std::uint8_t* pixels, PointerPosition pointer, const RecordClock& clock,
                                std::span<const RowWindow> windows) {
    assert(windows.empty() || windows.size() == static_cast<std::size_t>(m_height));
    m_clock = &clock;
    m_pointer = pointer;
    m_pass = {};
    std::uint8_t* previous = m_previous.data();
    std::size_t index = 0;
    for (std::size_t offset = 0, end = m_previous.size(); offset < end; offset += m_rowBytes, ++index) {
        const std::uint8_t* row = pixels + offset;
        std::uint8_t* before = previous + offset;
        std::size_t from = 0;
        std::size_t to = m_rowBytes;
        if (!windows.empty()) {
            from = windows[index].first;
            to = std::min<std::size_t>(windows[index].end, m_rowBytes);
            if (from >= to) {
                continue;
            }
        }
        // Most rows of a desktop do not change: memcmp rejects them at memory
        // speed before the word-wise search for the ends runs.
        if (std::memcmp(row + from, before + from, to - from) == 0) {
            continue;
        }
        const std::size_t first = from + firstDifference(row + from, before + from, to - from);
        const std::size_t last = lastDifference(row, before, first, to);
        // Only [first, last] differs, so copying it makes the previous row equal
        // to the new one: the previous image is current after every pass
        // without a full copy.
        std::memcpy(before + first, row + first, last - first + 1);
        emitRowChange(offset, first, last, row);
    }
    if (m_openSpans > 0 || pointer != m_lastPointer) {
        completeRecord();
    }
    m_clock = nullptr;
    return m_pass;
}

void FrameEncoder::emitRowChange(std::size_t rowOffset, std::size_t first, std::size_t last,
                                 const std::uint8_t* row) {
    std::size_t at = first;
    while (at <= last) {
        const std::size_t length = std::min(last - at + 1, kMaxSpanLength);
        // Position is 1-based and counts the 54 header bytes; isRecordableScreen
        // keeps it inside int32.
        const auto position = static_cast<std::int32_t>(kFrameHeaderSize + rowOffset + at + 1);
        appendSpan(position, row + at, length);
        at += length;
    }
}

void FrameEncoder::appendSpan(std::int32_t position, const std::uint8_t* data, std::size_t length) {
    if (m_openSpans == kMaxSpanCount) {
        completeRecord();
    }
    if (m_write + length + kBufferMargin > m_buffer.size()) {
        emitCompleteRecords();
    }
    // The buffer holds a worst-case frame, so after the complete records have
    // gone the span fits.
    assert(m_write + kRowSpanHeaderSize + length <= m_buffer.size());
    std::uint8_t* out = m_buffer.data() + m_write;
    writeRowSpan(out, RowSpan{position, static_cast<std::int16_t>(length)});
    std::memcpy(out + kRowSpanHeaderSize, data, length);
    m_write += kRowSpanHeaderSize + length;
    ++m_openSpans;
    ++m_pass.spans;
}

void FrameEncoder::completeRecord() {
    const std::int32_t time = (m_clock && *m_clock) ? (*m_clock)() : 0;
    writeFrameRecord(m_buffer.data() + m_frameStart,
                     FrameRecord{m_pointer.x, m_pointer.y, time, static_cast<std::int16_t>(m_openSpans)});
    m_lastPointer = m_pointer;
    m_lastTime = time;
    m_recorded = true;
    ++m_pass.records;
    m_frameStart = m_write;
    m_write += kFrameRecordHeaderSize;
    m_openSpans = 0;
    // Pointer-only records add no spans, so the span rule alone would never
    // empty a buffer that fills with them: keep room for the next slot here.
    if (m_write + kBufferMargin > m_buffer.size()) {
        emitCompleteRecords();
    }
}

void FrameEncoder::emitCompleteRecords() {
    if (m_frameStart == 0) {
        return;  // nothing complete: never emit an empty chunk
    }
    if (m_onChunk && !m_onChunk(std::span<const std::uint8_t>(m_buffer.data(), m_frameStart))) {
        m_handlerFailed = true;
    }
    const std::size_t open = m_write - m_frameStart;
    std::memmove(m_buffer.data(), m_buffer.data() + m_frameStart, open);
    m_write = open;
    m_frameStart = 0;
}

void FrameEncoder::hold(std::int32_t time) {
    assert(m_openSpans == 0);
    if (m_recorded && time <= m_lastTime) {
        return;
    }
    const RecordClock at = [time] { return time; };
    m_clock = &at;
    m_pointer = m_lastPointer;
    m_pass = {};
    completeRecord();
    m_clock = nullptr;
}

void FrameEncoder::flush() { emitCompleteRecords(); }

}  // namespace pixvane
