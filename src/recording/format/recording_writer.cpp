#include "recording/format/recording_writer.h"

#include "recording/format/separator_escape.h"
#include "recording/format/span_filter.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace pixvane {

using namespace recording;

namespace {

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The chunks handed to the background thread, written in order. Only the
// thread that holds `mutex` looks at the queue; while a chunk is queued or
// being written the background thread alone uses the compressor, the sink
// and the counts of what was written, and the caller touches them only after
// waiting for the queue to empty.
struct RecordingWriter::Background {
    struct Chunk {
        std::vector<std::uint8_t> records;
        std::int32_t lastTime = 0;  // time of its last record
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk> queue;                       // the front one is being written; it leaves when done
    std::vector<std::vector<std::uint8_t>> spare;  // buffers of written chunks, reused
    std::size_t queuedBytes = 0;
    bool quit = false;
    std::thread thread;
};

RecordingWriter::RecordingWriter(ByteSink& sink, ChunkCompression compression) : m_sink(sink) {
    if (compression == ChunkCompression::InBackground) {
        m_background = std::make_unique<Background>();
        try {
            m_background->thread = std::thread([this] { runBackground(); });
        } catch (const std::system_error&) {
            m_background.reset();
        }
    }
}

RecordingWriter::~RecordingWriter() {
    if (m_background) {
        {
            const std::lock_guard lock(m_background->mutex);
            m_background->quit = true;
        }
        m_background->changed.notify_all();
        m_background->thread.join();
    }
}

void RecordingWriter::runBackground() {
    Background& background = *m_background;
    std::unique_lock lock(background.mutex);
    while (true) {
        background.changed.wait(lock, [&background] { return !background.queue.empty() || background.quit; });
        if (background.queue.empty()) {
            return;  // quit, with everything written
        }
        Background::Chunk& chunk = background.queue.front();
        lock.unlock();
        writeChunk(chunk.records, chunk.lastTime);
        lock.lock();
        background.queuedBytes -= chunk.records.size();
        // Two kept for reuse is enough for a steady recording; a burst's
        // extra buffers are given back.
        if (background.spare.size() < 2) {
            background.spare.push_back(std::move(chunk.records));
        }
        background.queue.pop_front();
        background.changed.notify_all();
    }
}

void RecordingWriter::waitForChunks() {
    if (m_background) {
        std::unique_lock lock(m_background->mutex);
        m_background->changed.wait(lock, [this] { return m_background->queue.empty(); });
    }
}

bool RecordingWriter::handOver(std::span<const std::uint8_t> records) {
    // The encoder's lastTime is the time of the last complete record, the
    // last one in the chunk.
    const std::int32_t lastTime = m_encoder->lastTime();
    if (!m_background) {
        m_callerRecords.assign(records.begin(), records.end());
        return writeChunk(m_callerRecords, lastTime);
    }
    Background& background = *m_background;
    std::unique_lock lock(background.mutex);
    // A burst of large changes (a page scrolled on a 4K screen) comes faster
    // than chunks compress on a busy machine. The capture goes on while the
    // chunks waiting for the compressor stay within kChunkBacklogBytes; past
    // that it waits, and its passes come later. One chunk may always wait,
    // however large the screen.
    background.changed.wait(lock, [&background, &records] {
        return background.queue.empty() || background.queuedBytes + records.size() <= kChunkBacklogBytes;
    });
    if (failed()) {
        return false;
    }
    // A copy: the encoder goes on filling its buffer at once.
    Background::Chunk chunk;
    if (!background.spare.empty()) {
        chunk.records = std::move(background.spare.back());
        background.spare.pop_back();
    }
    chunk.records.assign(records.begin(), records.end());
    chunk.lastTime = lastTime;
    background.queuedBytes += chunk.records.size();
    background.queue.push_back(std::move(chunk));
    background.changed.notify_all();
    return true;
}

bool RecordingWriter::put(std::span<const std::uint8_t> bytes) {
    const bool ok = m_keptRuntime.empty() ? m_sink.write(bytes) : m_sink.writeAt(m_written, bytes);
    if (!ok) {
        m_writeFailed = true;
        return false;
    }
    m_written += bytes.size();
    return true;
}

bool RecordingWriter::keepPlayable(std::span<const std::uint8_t> playerRuntime) {
    if (m_encoder || m_finished || !m_sink.canWriteAt() || playerRuntime.empty() ||
        playerRuntimeSizeAtEnd(playerRuntime) != playerRuntime.size()) {
        return false;
    }
    m_keptRuntime = playerRuntime;
    return true;
}

const std::vector<std::uint8_t>& RecordingWriter::tailBytes(std::int32_t duration,
                                                            std::span<const std::uint8_t> playerRuntime) {
    RecordingTrailer trailer;
    trailer.duration = duration;
    trailer.headers = frameImageHeaders(m_width, m_height);
    const auto trailerBytes = trailer.toBytes();
    m_tail.assign(trailerBytes.begin(), trailerBytes.end());
    m_tail.insert(m_tail.end(), kSectionMarker.begin(), kSectionMarker.end());
    m_tail.insert(m_tail.end(), playerRuntime.begin(), playerRuntime.end());
    return m_tail;
}

// The chunk goes where the tail is, and a new tail behind it. Written in
// an order that leaves a playable file whenever the program stops:
//   1. the new tail, behind where the chunk will end: the old one is still
//      whole (unless the chunk is shorter than a tail), and a reader that
//      finds the new one sees a damaged last chunk, which it skips;
//   2. the chunk's first bytes, over the old tail's marker, so that no
//      reader takes what is left of the old tail for the data's start;
//   3. the rest of the chunk.
// The new tail is synced to the disk before the chunk is written, so that a
// power cut keeps this order too. That costs a flush per chunk, on the
// writer's own thread when it compresses in the background.
bool RecordingWriter::writeChunkKeepingTail(std::int32_t lastTime) {
    std::vector<std::uint8_t>& tail = m_tail;
    tailBytes(lastTime, m_keptRuntime);
    const std::span<const std::uint8_t> chunk = m_escaped;
    if (chunk.size() < tail.size()) {
        // The new tail would begin inside the old one: chunk and tail go
        // in one small write instead, which a kill does not split.
        tail.insert(tail.begin(), chunk.begin(), chunk.end());
        if (!m_sink.writeAt(m_written, tail)) {
            m_writeFailed = true;
            return false;
        }
        m_written += chunk.size();
        return true;
    }
    const std::size_t first = tail.size();
    bool ok = m_sink.writeAt(m_written + chunk.size(), tail);
    // After a power cut the disk may hold any of the writes not yet synced:
    // the new tail must be there before the old one can be written over.
    m_sink.sync();
    ok = ok && m_sink.writeAt(m_written, chunk.first(first)) &&
         m_sink.writeAt(m_written + first, chunk.subspan(first));
    if (!ok) {
        m_writeFailed = true;
        return false;
    }
    m_written += chunk.size();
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
    m_reference.assign(frameImageSize(width, height), 0);
    m_encoder = std::make_unique<FrameEncoder>(
        width, height, [this](std::span<const std::uint8_t> records) { return handOver(records); },
        requestedBuffer);
    put(playerImage);
    put(asBytes(kSectionMarker));
    if (!m_writeFailed && !m_keptRuntime.empty()) {
        writeTail(0, m_keptRuntime);
    }
    if (m_writeFailed) {
        return RecordingError::WriteFailed;
    }
    m_committed.size = m_written;
    return RecordingError::None;
}

bool RecordingWriter::writeChunk(std::span<std::uint8_t> records, std::int32_t lastTime) {
    // Behind a failed write the file is broken anyway; it is cut back to the
    // committed part before it is ended.
    if (failed()) {
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 3;
    const auto reachable = reachableRows(std::span(m_reference).subspan(kFrameHeaderSize), rowBytes);
    m_filteredReference.resize(reachable.size());
    filterRows(reachable, rowBytes, m_filteredReference);
    for (std::size_t at = 0; at < records.size();) {
        at += applyRecord(records.data() + at, m_reference.data());
    }
    filterSpans(records);
    if (!m_compressor.compress(records, m_filteredReference, m_compressed)) {
        m_compressionFailed = true;
        return false;
    }
    m_escaped.clear();
    escapeChunk(m_compressed, m_escaped);
    m_escaped.insert(m_escaped.end(), kChunkSeparator.begin(), kChunkSeparator.end());
    const bool ok = m_keptRuntime.empty() ? put(m_escaped) : writeChunkKeepingTail(lastTime);
    ++m_chunks;
    // Once a write failed, the bytes after it follow a gap or a broken chunk:
    // nothing behind the failure counts as written in full.
    if (ok) {
        m_committed.size = m_written;
        ++m_committed.chunks;
        m_committed.duration = lastTime;
    }
    return ok;
}

RecordingError RecordingWriter::addScreen(const std::uint8_t* pixels, PointerPosition pointer,
                                          const RecordClock& clock, std::span<const RowWindow> windows) {
    if (!m_encoder) {
        return RecordingError::NotStarted;
    }
    if (m_finished) {
        return RecordingError::AlreadyFinished;
    }
    m_lastPass = m_encoder->encode(pixels, pointer, clock, windows);
    if (failed()) {
        waitForChunks();
    }
    if (m_compressionFailed) {
        return RecordingError::CompressionFailed;
    }
    return m_writeFailed ? RecordingError::WriteFailed : RecordingError::None;
}

RecordingError RecordingWriter::hold(std::int32_t time) {
    if (!m_encoder) {
        return RecordingError::NotStarted;
    }
    if (m_finished) {
        return RecordingError::AlreadyFinished;
    }
    m_encoder->hold(time);
    if (failed()) {
        waitForChunks();
    }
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
    waitForChunks();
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
    waitForChunks();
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

bool RecordingWriter::writeTail(std::int32_t duration, std::span<const std::uint8_t> playerRuntime) {
    const std::vector<std::uint8_t>& tail = tailBytes(duration, playerRuntime);
    if (m_keptRuntime.empty()) {
        return put(tail);
    }
    // Behind the data, where the tail kept so far is: the data's end does
    // not move.
    if (!m_sink.writeAt(m_written, tail)) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

}  // namespace pixvane
