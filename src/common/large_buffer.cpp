/*
 * Allocates picture buffers: aligned_alloc with a huge-page hint from 2 MB up, malloc below that,
 * and free for both.
 */
#include "common/large_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace pixvane {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* allocateLargeBuffer(std::size_t bytes) {
    void* buffer = nullptr;
    if (bytes >= kHugePage) {
        // The size is rounded up to whole 2 MB pages, so 8,294,400 bytes become 8,388,608. If
        // rounding wraps, rounded is below bytes and the request fails.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        buffer = rounded >= bytes ? std::aligned_alloc(kHugePage, rounded) : nullptr;
        if (buffer != nullptr) {
            ::madvise(buffer, rounded, MADV_HUGEPAGE);  // a wish: without it, small pages
        }
    } else {
        // A zero request asks for one byte, so a non-null pointer comes back.
        buffer = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    return buffer;
}

void freeLargeBuffer(void* buffer) noexcept { std::free(buffer); }

}  // namespace pixvane
