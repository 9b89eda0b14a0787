#pragma once

// Writes a recording file front to back into a ByteSink:
//   start():     PlayerImage, section marker
//   addScreen(): per capture pass; chunks go out whenever the buffer fills
//   finish():    last chunk, RecordingTrailer, section marker, PlayerRuntime
//
// The trailer's headers describe the screen size given to start(), so a
// recording stopped before its first screen image still tells the player
// its size (and has duration 0).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recording/format/byte_sink.h"
#include "recording/format/chunk_codec.h"
#include "recording/format/frame_encoder.h"
#include "recording/format/recording_format.h"

namespace pixvane {

class RecordingWriter {
  public:
    explicit RecordingWriter(ByteSink& sink);
    // The encoder's chunk handler points back at this object.
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Refuses screens outside isRecordableScreen before writing anything.
    // Otherwise allocates the buffers and writes PlayerImage and the marker.
    RecordingError start(std::span<const std::uint8_t> playerImage, int width, int height,
                         std::size_t requestedBuffer = recording::kRecordBufferSize);

    // One capture pass: `pixels` is the whole screen as FrameEncoder takes it
    // (H bottom-up rows of W*3 bytes, no padding). `clock` is asked for the
    // time when a record is completed. Write failures are reported, and the
    // recording goes on.
    RecordingError addScreen(const std::uint8_t* pixels, PointerPosition pointer, const RecordClock& clock);

    // Writes the rest of the file. `playerRuntime` must end with its length
    // and signature (makePlayerRuntime); otherwise nothing is written.
    RecordingError finish(std::span<const std::uint8_t> playerRuntime);

    // What the last addScreen() emitted.
    const PassResult& lastPass() const { return m_lastPass; }
    std::size_t chunksWritten() const { return m_chunks; }
    std::int32_t duration() const { return m_encoder ? m_encoder->lastTime() : 0; }
    const FrameEncoder* encoder() const { return m_encoder.get(); }

  private:
    bool writeChunk(std::span<const std::uint8_t> records);
    bool put(std::span<const std::uint8_t> bytes);

    ByteSink& m_sink;
    std::unique_ptr<FrameEncoder> m_encoder;
    ChunkCompressor m_compressor;
    std::vector<std::uint8_t> m_compressed;
    std::vector<std::uint8_t> m_escaped;
    int m_width = 0;
    int m_height = 0;
    PassResult m_lastPass;
    std::size_t m_chunks = 0;
    bool m_compressionFailed = false;
    bool m_writeFailed = false;
    bool m_finished = false;
};

}  // namespace pixvane
