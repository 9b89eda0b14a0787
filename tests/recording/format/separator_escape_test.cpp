/*
 * Checks the chunk escaping that keeps separator and marker bytes out of chunk data. escapeChunk
 * appends the escaped form of a raw chunk to a buffer, and unescapeChunk turns it back, returning
 * false on input that escaping could not have made. The cases cover the special bytes alone, at
 * the ends and in runs, every byte value and random noise.
 */
#include "recording/format/separator_escape.h"

#include "recording_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace pixvane {
namespace {

using testing::Bytes;
using testing::bytesOf;

struct EscapeCase {
    const char* name;
    Bytes raw;
};

std::vector<EscapeCase> escapeCases() {
    std::vector<EscapeCase> cases = {
        {"empty", {}},
        {"plain", bytesOf("plain bytes")},
        {"separator", bytesOf("|||")},
        {"marker", bytesOf("@#$@#$")},
        {"escape byte alone", {0x7D}},
        {"escape byte then would-be pair", {0x7D, 0x5C, 0x7D, 0x60, 0x7D, 0x5D}},
        {"ends with pipe", bytesOf("abc|")},
        {"starts with pipes", bytesOf("||abc")},
        {"all specials", bytesOf("|@}|@}")},
    };
    Bytes every(256);
    for (int i = 0; i < 256; ++i) {
        every[i] = static_cast<std::uint8_t>(i);
    }
    cases.push_back({"every byte value", every});
    // A fixed seed keeps the noise the same on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Bytes noise(5000);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    cases.push_back({"noise", noise});
    return cases;
}

TEST(SeparatorEscape, RoundTripsAndLeavesNoSeparatorByte) {
    for (const EscapeCase& c : escapeCases()) {
        SCOPED_TRACE(c.name);
        Bytes escaped = bytesOf("prefix");
        escapeChunk(c.raw, escaped);
        // Only the bytes after the six of "prefix" are checked, so escapeChunk must append to the
        // buffer, not replace it.
        const std::span<const std::uint8_t> added(escaped.begin() + 6, escaped.end());
        EXPECT_EQ(std::count(added.begin(), added.end(), '|'), 0);
        EXPECT_EQ(std::count(added.begin(), added.end(), '@'), 0);
        Bytes back;
        ASSERT_TRUE(unescapeChunk(added, back));
        EXPECT_EQ(back, c.raw);
    }
}

TEST(SeparatorEscape, GrowsOnlyByTheEscapedBytes) {
    const Bytes raw = bytesOf("a|b@c}d");
    Bytes escaped;
    escapeChunk(raw, escaped);
    // Each of the three special bytes becomes the escape byte plus one more byte, so seven raw
    // bytes grow by three to ten.
    EXPECT_EQ(escaped, (Bytes{'a', 0x7D, 0x5C, 'b', 0x7D, 0x60, 'c', 0x7D, 0x5D, 'd'}));
}

TEST(SeparatorEscape, RejectsWhatEscapingCannotProduce) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"bare pipe", bytesOf("ab|c")},         {"bare at", bytesOf("@")},
        {"escape at end", {'x', 0x7D}},         {"escape before plain byte", {0x7D, 'a'}},
        {"escape before escape", {0x7D, 0x7D}}, {"escape before pipe", {0x7D, '|'}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Bytes out;
        EXPECT_FALSE(unescapeChunk(bytes, out));
    }
}

}  // namespace
}  // namespace pixvane
