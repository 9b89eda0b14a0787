#pragma once

// Escaping of compressed chunks so that neither the chunk separator "|||" nor
// the section marker "@#$@#$" can occur inside a chunk.
//
// Three byte values are replaced by two-byte sequences; every other byte is
// copied unchanged:
//   '|' (0x7C) -> 0x7D 0x5C
//   '@' (0x40) -> 0x7D 0x60
//   0x7D       -> 0x7D 0x5D
// (the escape byte followed by the original byte XOR 0x20). An escaped chunk
// therefore holds no '|' and no '@' at all: a separator can only be a real
// one, a chunk can never end in a '|' that would shift its separator, and no
// marker can begin inside it. Compressed data is close to random, so about 3
// bytes in 256 grow by one byte (~1.2 %).

#include <cstdint>
#include <span>
#include <vector>

namespace pixvane {

namespace recording {
inline constexpr std::uint8_t kEscapeByte = 0x7D;
inline constexpr std::uint8_t kEscapeFlip = 0x20;
}  // namespace recording

// Appends the escaped form of `raw` to `out`.
void escapeChunk(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& out);

// Replaces `out` with the original bytes. Returns false (and leaves `out` in
// an unspecified state) for input that escapeChunk cannot have produced: a
// bare '|' or '@', an escape byte at the end or followed by a byte that
// stands for none of the three escaped values.
bool unescapeChunk(std::span<const std::uint8_t> escaped, std::vector<std::uint8_t>& out);

}  // namespace pixvane
