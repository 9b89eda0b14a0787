/*
 * Makes a chunk's bytes fit in the file without '|', '@' or the escape byte appearing as
 * themselves: escapeChunk replaces each such byte with the escape byte and the byte XORed with
 * kEscapeFlip, and unescapeChunk undoes this and refuses any input escapeChunk could not have
 * produced.
 */
#include "recording/format/separator_escape.h"

#include <array>
#include <cstring>

namespace pixvane {

using namespace recording;

namespace {

constexpr std::uint8_t kPipe = '|';
constexpr std::uint8_t kAt = '@';

// One lookup per byte tells whether it needs escaping.
constexpr std::array<bool, 256> makeEscapedTable() {
    std::array<bool, 256> table{};
    table[kPipe] = true;
    table[kAt] = true;
    table[kEscapeByte] = true;
    return table;
}
constexpr std::array<bool, 256> kNeedsEscape = makeEscapedTable();

// Length of the run at the start of `p` that needs no escaping.
std::size_t plainRun(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n && !kNeedsEscape[p[i]]) {
        ++i;
    }
    return i;
}

}  // namespace

void escapeChunk(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    // Room for the worst case up front, trimmed at the end: the loop then
    // writes through a pointer with no reallocation.
    out.resize(start + raw.size() * 2);
    std::uint8_t* dst = out.data() + start;
    const std::uint8_t* src = raw.data();
    std::size_t left = raw.size();
    while (left > 0) {
        const std::size_t run = plainRun(src, left);
        std::memcpy(dst, src, run);
        dst += run;
        src += run;
        left -= run;
        if (left > 0) {
            *dst++ = kEscapeByte;
            *dst++ = static_cast<std::uint8_t>(*src++ ^ kEscapeFlip);
            --left;
        }
    }
    // Trims to what was written, keeping any bytes already in `out`: 3 raw bytes with one '|'
    // leave 4.
    out.resize(static_cast<std::size_t>(dst - out.data()));
}

bool unescapeChunk(std::span<const std::uint8_t> escaped, std::vector<std::uint8_t>& out) {
    // Unescaping never grows the data, so the input size is enough room.
    out.resize(escaped.size());
    std::uint8_t* dst = out.data();
    const std::uint8_t* src = escaped.data();
    const std::uint8_t* end = src + escaped.size();
    while (src < end) {
        const std::size_t run = plainRun(src, static_cast<std::size_t>(end - src));
        std::memcpy(dst, src, run);
        dst += run;
        src += run;
        if (src == end) {
            break;
        }
        // A special byte other than the escape byte, or an escape byte with nothing after it,
        // makes the piece malformed.
        if (*src != kEscapeByte || end - src < 2) {
            return false;
        }
        const std::uint8_t original = static_cast<std::uint8_t>(src[1] ^ kEscapeFlip);
        // A pair that decodes to an ordinary byte is refused, so each raw chunk has exactly one
        // escaped form.
        if (!kNeedsEscape[original]) {
            return false;
        }
        *dst++ = original;
        src += 2;
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return true;
}

}  // namespace pixvane
