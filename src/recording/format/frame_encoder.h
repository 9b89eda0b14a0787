#pragma once

// Turns screen images into FrameRecords in the record buffer and hands
// complete records to a chunk handler whenever the buffer is full.
//
// Input of every pass: exactly H rows of W*3 bytes, the bottom row of the
// screen first, blue-green-red per pixel, rows packed with no padding (W*H*3
// bytes in all, no BMP header). This is the frame image's pixel area, so
// frame-image position p addresses input byte p - 55.
//
// Per changed row one RowSpan from its first to its last differing byte; a
// row change longer than 32,767 bytes is cut into consecutive spans. A frame
// with more than 32,767 spans is written as several records with the same
// pointer, each with at most 32,767 spans; applied in order they give the
// same image. A pass writes a record when a row changed or the pointer moved.

#include "recording/format/recording_format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace pixvane {

// Milliseconds since the capture loop began; asked when a record is completed.
using RecordClock = std::function<std::int32_t()>;
// Receives the complete records at the start of the buffer; false marks a
// failed write, which the encoder remembers but does not stop for.
using ChunkHandler = std::function<bool(std::span<const std::uint8_t> records)>;

// The bytes [first, end) of one input row that may differ from the previous
// image; empty (first >= end) for a row known to be unchanged.
struct RowWindow {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
};

struct PassResult {
    int spans = 0;    // spans this pass emitted
    int records = 0;  // records it completed (0, 1, or more for a split frame)
};

class FrameEncoder {
  public:
    // The screen must satisfy isRecordableScreen. `requestedBuffer` is the
    // record buffer size before it is grown for the screen (see
    // recordBufferCapacity); tests pass small values to exercise chunking.
    FrameEncoder(int width, int height, ChunkHandler onChunk,
                 std::size_t requestedBuffer = recording::kRecordBufferSize);

    // Compares `pixels` (layout above) with the previous image, appends the
    // changes and updates the previous image. `windows`, when given, holds one
    // entry per input row and limits the comparison to it: the caller
    // guarantees that every byte outside them equals the previous image, and
    // the records are then the same as without them.
    PassResult encode(const std::uint8_t* pixels, PointerPosition pointer, const RecordClock& clock,
                      std::span<const RowWindow> windows = {});

    // A record without change at `time`, the pointer where the last record
    // put it: the picture is held until then. For the first picture of a
    // recording, which is kept even when it equals the black start, and for
    // the stop, until which the last picture lasts. Nothing when a record
    // at `time` or later exists already (a recording that has records).
    void hold(std::int32_t time);

    // Hands the complete records still buffered to the chunk handler; nothing
    // when there are none. The frame slot being built stays.
    void flush();

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t bufferCapacity() const { return m_buffer.size(); }
    std::int32_t lastTime() const { return m_lastTime; }
    bool hasRecords() const { return m_recorded; }
    PointerPosition lastPointer() const { return m_lastPointer; }
    bool handlerFailed() const { return m_handlerFailed; }

  private:
    void appendSpan(std::int32_t position, const std::uint8_t* data, std::size_t length);
    void emitRowChange(std::size_t rowOffset, std::size_t first, std::size_t last, const std::uint8_t* row);
    void completeRecord();
    void emitCompleteRecords();

    int m_width;
    int m_height;
    std::size_t m_rowBytes;
    ChunkHandler m_onChunk;
    const RecordClock* m_clock = nullptr;  // set for the duration of encode()

    std::vector<std::uint8_t> m_previous;  // previous pixels, same layout as the input
    std::vector<std::uint8_t> m_buffer;    // record buffer
    std::size_t m_frameStart = 0;          // header slot of the record being built
    std::size_t m_write = recording::kFrameRecordHeaderSize;
    int m_openSpans = 0;  // spans in the record being built
    PointerPosition m_pointer;
    PassResult m_pass;

    PointerPosition m_lastPointer;
    std::int32_t m_lastTime = 0;
    bool m_recorded = false;  // a record was completed
    bool m_handlerFailed = false;
};

// The byte-comparison kernels, exposed for tests and benchmarks. Both take
// rows that are known to differ somewhere in [from, n).
std::size_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
// Index of the last differing byte, searching down to `from`, where a
// difference is known to exist.
std::size_t lastDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t n);

}  // namespace pixvane
