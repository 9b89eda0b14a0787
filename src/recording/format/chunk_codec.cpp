#include "recording/format/chunk_codec.h"

#include "recording/format/recording_format.h"

#include <zstd.h>

namespace pixvane {

void ChunkCompressor::Free::operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
void ChunkDecompressor::Free::operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }

namespace {

// Level 1's own table is far too small to find a row of the screen 6 MB back;
// with a million entries it finds the rows that repeat the screen about as
// well as long-distance matching does, in half the time.
constexpr int kHashLog = 20;

}  // namespace

ChunkCompressor::ChunkCompressor() : m_context(ZSTD_createCCtx()) {
    if (!m_context) {
        return;
    }
    ZSTD_CCtx* c = m_context.get();
    const bool ok =
        !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, recording::kZstdLevel)) &&
        !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, recording::kZstdWindowLog)) &&
        !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_hashLog, kHashLog)) &&
        !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1)) &&
        !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1));
    if (!ok) {
        m_context.reset();
    }
}

ChunkCompressor::~ChunkCompressor() = default;
ChunkCompressor::ChunkCompressor(ChunkCompressor&&) noexcept = default;
ChunkCompressor& ChunkCompressor::operator=(ChunkCompressor&&) noexcept = default;

bool ChunkCompressor::compress(std::span<const std::uint8_t> records, std::span<const std::uint8_t> reference,
                               std::vector<std::uint8_t>& out) {
    if (!m_context) {
        return false;
    }
    // A prefix applies to the next frame only; an empty one also clears what
    // a failed call may have left.
    if (ZSTD_isError(ZSTD_CCtx_refPrefix(m_context.get(), reference.data(), reference.size()))) {
        return false;
    }
    out.resize(ZSTD_compressBound(records.size()));
    const std::size_t written =
        ZSTD_compress2(m_context.get(), out.data(), out.size(), records.data(), records.size());
    if (ZSTD_isError(written)) {
        out.clear();
        return false;
    }
    out.resize(written);
    return true;
}

ChunkDecompressor::ChunkDecompressor() : m_context(ZSTD_createDCtx()) {
    if (m_context && ZSTD_isError(ZSTD_DCtx_setParameter(m_context.get(), ZSTD_d_windowLogMax,
                                                         recording::kZstdWindowLog))) {
        m_context.reset();
    }
}

ChunkDecompressor::~ChunkDecompressor() = default;
ChunkDecompressor::ChunkDecompressor(ChunkDecompressor&&) noexcept = default;
ChunkDecompressor& ChunkDecompressor::operator=(ChunkDecompressor&&) noexcept = default;

std::span<std::uint8_t> ChunkDecompressor::decompress(std::span<const std::uint8_t> compressed,
                                                      std::size_t maxSize,
                                                      std::span<const std::uint8_t> reference) {
    if (!m_context || compressed.empty()) {
        return {};
    }
    // Exactly one frame: trailing bytes would be a second frame or garbage.
    if (ZSTD_findFrameCompressedSize(compressed.data(), compressed.size()) != compressed.size()) {
        return {};
    }
    const unsigned long long stated = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    if (stated == ZSTD_CONTENTSIZE_UNKNOWN || stated == ZSTD_CONTENTSIZE_ERROR || stated == 0 ||
        stated > maxSize) {
        return {};
    }
    const std::size_t size = static_cast<std::size_t>(stated);
    if (m_bufferSize < size) {
        m_buffer.reset(new std::uint8_t[size]);
        m_bufferSize = size;
    }
    // A chunk made without a reference never reaches before its own start,
    // so it decompresses the same with one. As in the compressor, the prefix
    // applies to this frame only.
    if (ZSTD_isError(ZSTD_DCtx_refPrefix(m_context.get(), reference.data(), reference.size()))) {
        return {};
    }
    const std::size_t got =
        ZSTD_decompressDCtx(m_context.get(), m_buffer.get(), size, compressed.data(), compressed.size());
    if (ZSTD_isError(got) || got != size) {
        return {};
    }
    return {m_buffer.get(), size};
}

}  // namespace pixvane
