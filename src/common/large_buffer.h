#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace pixvane {

// Memory for whole pictures. A fresh 8 MB buffer (one 1080p screen) faults
// in 2048 small pages, which costs more than filling it; in 2 MB pages it
// takes four. Buffers of 2 MB and more are aligned for such pages and the
// kernel is asked for them (it may decline); smaller ones are ordinary.

// Never null: throws std::bad_alloc when the memory cannot be had.
void* allocateLargeBuffer(std::size_t bytes);
void freeLargeBuffer(void* buffer) noexcept;

template <class T>
struct LargeBufferAllocator {
    using value_type = T;
    LargeBufferAllocator() = default;
    template <class U>
    explicit LargeBufferAllocator(const LargeBufferAllocator<U>& /*other*/) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(allocateLargeBuffer(n * sizeof(T)));
    }
    void deallocate(T* buffer, std::size_t /*n*/) noexcept { freeLargeBuffer(buffer); }
    template <class U>
    bool operator==(const LargeBufferAllocator<U>& /*other*/) const noexcept {
        return true;
    }
};

// Bytes that may be a whole picture or file.
using LargeBytes = std::vector<std::uint8_t, LargeBufferAllocator<std::uint8_t>>;

}  // namespace pixvane
