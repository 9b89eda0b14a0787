#pragma once

// Writes a recording file front to back into a ByteSink:
//   start():     PlayerImage, section marker
//   addScreen(): per capture pass; chunks go out whenever the buffer fills
//   finish():    last chunk, RecordingTrailer, section marker, PlayerRuntime
//
// The trailer's headers describe the screen size given to start(), so a
// recording stopped before its first screen image still tells the player
// its size (and has duration 0).
//
// When a write fails (a full disk), the file is good up to the end of the
// last chunk written in full (committed()). A sink that can cut the file back
// there lets finishCommitted() end it with the trailer, the marker and the
// runtime, so that it plays up to that chunk. No chunk is written after a
// failed write.
//
// With keepPlayable(), the file is a complete recording after every chunk:
// the trailer, the marker and the runtime follow the last chunk written, and
// the next chunk is written over them. Killed at any moment, the program
// leaves a file that plays up to its last complete chunk. The final file is
// the same byte for byte.
//
// Compressing a full record buffer takes tens of milliseconds, on a busy
// machine with a 4K screen most of a second. With
// ChunkCompression::InBackground a thread of the writer's own compresses and
// writes each chunk while the caller goes on capturing; the caller waits only
// for a copy of the records, or when the chunks still waiting for the
// compressor hold more than kChunkBacklogBytes. The file is byte for byte the
// same either way.

#include "recording/format/byte_sink.h"
#include "recording/format/chunk_codec.h"
#include "recording/format/frame_encoder.h"
#include "recording/format/recording_format.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pixvane {

// The front part of the file that was written in full: the head and every
// chunk up to the first failed write.
struct CommittedPart {
    std::uint64_t size = 0;  // bytes; 0 until the head is written
    std::size_t chunks = 0;
    std::int32_t duration = 0;  // time of the last record in those chunks
};

// What the chunks waiting for the background compressor may hold before the
// caller waits: a burst of full 4K frames, about ten.
inline constexpr std::size_t kChunkBacklogBytes = 256u << 20;

enum class ChunkCompression {
    InCaller,      // in addScreen() and finish(), when the buffer is full
    InBackground,  // on the writer's own thread
};

class RecordingWriter {
  public:
    // InBackground falls back to InCaller when no thread can be started.
    explicit RecordingWriter(ByteSink& sink, ChunkCompression compression = ChunkCompression::InCaller);
    // Waits for the chunk being written, if any: the sink must outlive the
    // writer.
    ~RecordingWriter();
    // The encoder's chunk handler points back at this object.
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Before start(): keep the file playable as it grows (see above), with
    // `playerRuntime` (which must outlive the writer) as its last block.
    // False, and nothing changes, when the sink cannot write anywhere but
    // at its end or the runtime is malformed.
    bool keepPlayable(std::span<const std::uint8_t> playerRuntime);

    // Refuses screens outside isRecordableScreen before writing anything.
    // Otherwise allocates the buffers and writes PlayerImage and the marker.
    RecordingError start(std::span<const std::uint8_t> playerImage, int width, int height,
                         std::size_t requestedBuffer = recording::kRecordBufferSize);

    // One capture pass: `pixels` is the whole screen as FrameEncoder takes it
    // (H bottom-up rows of W*3 bytes, no padding). `clock` is asked for the
    // time when a record is completed. Write failures are reported (in the
    // background, at the first call after the failed chunk, and no chunk is
    // being written any more when one is), and the recording goes on.
    // `windows` as FrameEncoder::encode takes them.
    RecordingError addScreen(const std::uint8_t* pixels, PointerPosition pointer, const RecordClock& clock,
                             std::span<const RowWindow> windows = {});

    // A record without change at `time` (FrameEncoder::hold): the first
    // picture kept, or the last one held until the stop. Errors as addScreen.
    RecordingError hold(std::int32_t time);

    // Writes the rest of the file. `playerRuntime` must end with its length
    // and signature (makePlayerRuntime); otherwise nothing is written.
    RecordingError finish(std::span<const std::uint8_t> playerRuntime);

    // After a failed write, once the sink was cut back to committed().size:
    // ends the file there. The records not in a committed chunk are dropped
    // and the trailer carries committed().duration. Allowed once, whether or
    // not finish() ran; WriteFailed when the head was never written or these
    // writes fail too.
    RecordingError finishCommitted(std::span<const std::uint8_t> playerRuntime);

    // Returns once no chunk is being written. committed() and
    // chunksWritten() are final after it (and after finish(),
    // finishCommitted() or a failure reported by addScreen()).
    void waitForChunks();
    bool compressesInBackground() const { return m_background != nullptr; }

    const CommittedPart& committed() const { return m_committed; }

    // What the last addScreen() emitted.
    const PassResult& lastPass() const { return m_lastPass; }
    std::size_t chunksWritten() const { return m_chunks; }
    // The trailer's duration: of the last record, or of the last committed
    // one after finishCommitted().
    std::int32_t duration() const {
        if (m_finishedCommitted) {
            return m_committed.duration;
        }
        return m_encoder ? m_encoder->lastTime() : 0;
    }
    const FrameEncoder* encoder() const { return m_encoder.get(); }

  private:
    struct Background;

    bool handOver(std::span<const std::uint8_t> records);
    // Filters `records` in place before it compresses them.
    bool writeChunk(std::span<std::uint8_t> records, std::int32_t lastTime);
    void runBackground();
    bool failed() const { return m_writeFailed.load() || m_compressionFailed.load(); }
    bool put(std::span<const std::uint8_t> bytes);
    // Trailer, marker and runtime.
    const std::vector<std::uint8_t>& tailBytes(std::int32_t duration,
                                               std::span<const std::uint8_t> playerRuntime);
    bool writeTail(std::int32_t duration, std::span<const std::uint8_t> playerRuntime);
    bool writeChunkKeepingTail(std::int32_t lastTime);

    ByteSink& m_sink;
    std::unique_ptr<FrameEncoder> m_encoder;
    ChunkCompressor m_compressor;
    // The frame image a reader holds once it has applied every chunk written
    // so far, and its pixels filtered: what the next chunk is compressed
    // against.
    std::vector<std::uint8_t> m_reference;
    std::vector<std::uint8_t> m_filteredReference;
    std::vector<std::uint8_t> m_callerRecords;  // the records filtered when compressing in the caller
    std::vector<std::uint8_t> m_compressed;
    std::vector<std::uint8_t> m_escaped;  // a chunk as it goes into the file, its separator included
    std::vector<std::uint8_t> m_tail;
    std::span<const std::uint8_t> m_keptRuntime;  // set while the file is kept playable
    int m_width = 0;
    int m_height = 0;
    PassResult m_lastPass;
    std::size_t m_chunks = 0;
    std::uint64_t m_written = 0;  // bytes the sink accepted before the tail kept behind them
    CommittedPart m_committed;
    // Set by whichever thread writes the chunk; read by the caller.
    std::atomic<bool> m_compressionFailed{false};
    std::atomic<bool> m_writeFailed{false};
    bool m_finished = false;
    bool m_finishedCommitted = false;
    std::unique_ptr<Background> m_background;  // last: its thread uses the members above
};

}  // namespace pixvane
