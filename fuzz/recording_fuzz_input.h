#pragma once

// How a fuzz input is read, shared by the fuzz target and the seed maker.
//
// Byte 0 chooses the mode (its lowest bit):
//   0  the rest is a whole recording file, read as the player reads it;
//   1  byte 1 and 2 are W and H (taken modulo 16, plus 1), the rest is the
//      uncompressed content of one chunk. The target compresses and escapes
//      it like the writer and puts a known good chunk behind it, so the
//      record checks and the frame patching see arbitrary records (mutated
//      compressed data would almost always fail its checksum first).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixvane::fuzz {

inline constexpr std::uint8_t kWholeFile = 0;
inline constexpr std::uint8_t kRawChunk = 1;

// Pointer x of the good chunk's single record.
inline constexpr std::int16_t kSentinelX = 12'345;

// A recording file for a W x H screen holding `rawChunks` in order.
std::vector<std::uint8_t> assembleRecording(int width, int height,
                                            const std::vector<std::vector<std::uint8_t>>& rawChunks);

// The good chunk put behind the fuzzed one.
std::vector<std::uint8_t> sentinelChunk();

}  // namespace pixvane::fuzz
