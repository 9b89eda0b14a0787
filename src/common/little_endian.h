/*
 * Reads and writes 16- and 32-bit little-endian values one byte at a time; signed values go
 * through their unsigned forms.
 */
#pragma once

#include <cstdint>
#include <cstring>

namespace pixvane {

// Files are little-endian whatever the host; these read and write through
// bytes so that unaligned positions are safe.
inline std::uint16_t readLe16(const std::uint8_t* p) {
    // The bytes 0x34 0x12 give 0x1234; each byte is widened to int before the shift.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t readLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The unsigned value is reinterpreted, so 0xFFFF reads as -1.
inline std::int16_t readLeI16(const std::uint8_t* p) { return static_cast<std::int16_t>(readLe16(p)); }
inline std::int32_t readLeI32(const std::uint8_t* p) { return static_cast<std::int32_t>(readLe32(p)); }

// The low byte comes first; the casts drop the higher bits.
inline void writeLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void writeLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace pixvane
