#pragma once

// zstd for recording chunks: one zstd frame per chunk, level 1 with a large
// hash table, a 32 MB window, the content size in the frame header
// (the reader checks it before it allocates) and a content checksum (a
// damaged chunk fails as a whole).
//
// Each chunk is compressed against a reference that the reader holds too:
// the screen's pixels as they stand before the chunk's first record (all
// zero for the first chunk), filtered as the chunk is (span_filter.h). A window dragged across the screen, a
// page scrolled or a wallpaper uncovered are then copies of pixels that are already on the screen, which
// costs a few bytes per row instead of the pixels. The reader must therefore apply every chunk in order:
// after a chunk that cannot be read, the following ones fail their checksum.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace pixvane {

class ChunkCompressor {
  public:
    ChunkCompressor();
    ~ChunkCompressor();
    ChunkCompressor(ChunkCompressor&&) noexcept;
    ChunkCompressor& operator=(ChunkCompressor&&) noexcept;

    // Replaces `out` with one zstd frame holding `records`, compressed against
    // `reference` (may be empty). False when the context could not be made or
    // zstd reports an error.
    bool compress(std::span<const std::uint8_t> records, std::span<const std::uint8_t> reference,
                  std::vector<std::uint8_t>& out);

  private:
    struct Free {
        void operator()(ZSTD_CCtx_s* context) const;
    };
    std::unique_ptr<ZSTD_CCtx_s, Free> m_context;
};

class ChunkDecompressor {
  public:
    ChunkDecompressor();
    ~ChunkDecompressor();
    ChunkDecompressor(ChunkDecompressor&&) noexcept;
    ChunkDecompressor& operator=(ChunkDecompressor&&) noexcept;

    // Decompresses `compressed`, which must be exactly one zstd frame that
    // states its content size, that size being at most `maxSize`. Returns the
    // decompressed bytes (valid until the next call) or an empty span for
    // anything else, including an empty frame. `reference` must be what the
    // chunk was compressed against.
    std::span<std::uint8_t> decompress(std::span<const std::uint8_t> compressed, std::size_t maxSize,
                                       std::span<const std::uint8_t> reference);

  private:
    struct Free {
        void operator()(ZSTD_DCtx_s* context) const;
    };
    std::unique_ptr<ZSTD_DCtx_s, Free> m_context;
    // Grown, never value-initialised: a chunk may be many megabytes.
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_bufferSize = 0;
};

}  // namespace pixvane
