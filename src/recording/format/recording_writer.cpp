#include "recording/format/recording_writer.h"

#include "recording/format/separator_escape.h"

namespace pixvane {

using namespace recording;

namespace {

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

RecordingWriter::RecordingWriter(ByteSink& sink) : m_sink(sink) {}

bool RecordingWriter::put(std::span<const std::uint8_t> bytes) {
    if (!m_sink.write(bytes)) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

RecordingError RecordingWriter::start(std::span<const std::uint8_t> playerImage, int width, int height,
                                      std::size_t requestedBuffer) {
    if (m_encoder || m_finished) {
        return RecordingError::AlreadyFinished;
    }
    if (!isRecordableScreen(width, height)) {
        return RecordingError::UnsupportedScreenSize;
    }
    m_width = width;
    m_height = height;
    m_encoder = std::make_unique<FrameEncoder>(
        width, height, [this](std::span<const std::uint8_t> records) { return writeChunk(records); },
        requestedBuffer);
    put(playerImage);
    put(asBytes(kSectionMarker));
    return m_writeFailed ? RecordingError::WriteFailed : RecordingError::None;
}

bool RecordingWriter::writeChunk(std::span<const std::uint8_t> records) {
    if (!m_compressor.compress(records, m_compressed)) {
        m_compressionFailed = true;
        return false;
    }
    m_escaped.clear();
    escapeChunk(m_compressed, m_escaped);
    const bool ok = put(m_escaped) && put(asBytes(kChunkSeparator));
    ++m_chunks;
    return ok;
}

RecordingError RecordingWriter::addScreen(const std::uint8_t* pixels, PointerPosition pointer,
                                          const RecordClock& clock) {
    if (!m_encoder) {
        return RecordingError::NotStarted;
    }
    if (m_finished) {
        return RecordingError::AlreadyFinished;
    }
    m_lastPass = m_encoder->encode(pixels, pointer, clock);
    if (m_compressionFailed) {
        return RecordingError::CompressionFailed;
    }
    return m_writeFailed ? RecordingError::WriteFailed : RecordingError::None;
}

RecordingError RecordingWriter::finish(std::span<const std::uint8_t> playerRuntime) {
    if (!m_encoder) {
        return RecordingError::NotStarted;
    }
    if (m_finished) {
        return RecordingError::AlreadyFinished;
    }
    if (playerRuntimeSizeAtEnd(playerRuntime) != playerRuntime.size()) {
        return RecordingError::BadPlayerRuntime;
    }
    m_finished = true;
    m_encoder->flush();
    RecordingTrailer trailer;
    trailer.duration = m_encoder->lastTime();
    trailer.headers = frameImageHeaders(m_width, m_height);
    put(trailer.toBytes());
    put(asBytes(kSectionMarker));
    put(playerRuntime);
    if (m_compressionFailed) {
        return RecordingError::CompressionFailed;
    }
    return m_writeFailed ? RecordingError::WriteFailed : RecordingError::None;
}

}  // namespace pixvane
