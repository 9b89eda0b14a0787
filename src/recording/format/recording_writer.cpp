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
    m_written += bytes.size();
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
    if (m_writeFailed) {
        return RecordingError::WriteFailed;
    }
    m_committed.size = m_written;
    return RecordingError::None;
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
    // Once a write failed, the bytes after it follow a gap or a broken chunk:
    // nothing behind the failure counts as written in full.
    if (ok && !m_writeFailed) {
        m_committed.size = m_written;
        ++m_committed.chunks;
        // The chunk ends with the last complete record, whose time this is.
        m_committed.duration = m_encoder->lastTime();
    }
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
    writeTail(m_encoder->lastTime(), playerRuntime);
    if (m_compressionFailed) {
        return RecordingError::CompressionFailed;
    }
    return m_writeFailed ? RecordingError::WriteFailed : RecordingError::None;
}

RecordingError RecordingWriter::finishCommitted(std::span<const std::uint8_t> playerRuntime) {
    if (!m_encoder) {
        return RecordingError::NotStarted;
    }
    if (m_finishedCommitted) {
        return RecordingError::AlreadyFinished;
    }
    if (playerRuntimeSizeAtEnd(playerRuntime) != playerRuntime.size()) {
        return RecordingError::BadPlayerRuntime;
    }
    m_finishedCommitted = true;
    m_finished = true;
    if (m_committed.size == 0) {
        return RecordingError::WriteFailed;
    }
    // The sink now ends with the committed part; what is reported from here
    // on is about the tail alone.
    m_written = m_committed.size;
    m_writeFailed = false;
    m_compressionFailed = false;
    m_chunks = m_committed.chunks;
    writeTail(m_committed.duration, playerRuntime);
    return m_writeFailed ? RecordingError::WriteFailed : RecordingError::None;
}

void RecordingWriter::writeTail(std::int32_t duration, std::span<const std::uint8_t> playerRuntime) {
    RecordingTrailer trailer;
    trailer.duration = duration;
    trailer.headers = frameImageHeaders(m_width, m_height);
    put(trailer.toBytes());
    put(asBytes(kSectionMarker));
    put(playerRuntime);
}

}  // namespace pixvane
