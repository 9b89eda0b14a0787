/*
 * Checks the two text-encoding functions against tables of byte strings, running each case under
 * SCOPED_TRACE so that a failure names it. isValidUtf8 must accept well-formed UTF-8, including a
 * NUL byte and noncharacters, and reject overlong forms, surrogates, code points past U+10FFFF and
 * cut-off sequences. configTextToUtf8 must pass UTF-8 through without a leading mark. Otherwise it
 * must decode GB18030, dropping that encoding's mark only at the start and turning each bad or
 * cut-off byte into U+FFFD.
 */
#include "settings/config/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace pixvane {
namespace {

TEST(Utf8Check, AcceptsWellFormedTextOnly) {
    struct Case {
        const char* name;
        // A std::string lets a case hold a NUL byte; the control-character case builds its 8 bytes
        // with an explicit length.
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ascii with controls", std::string("a\tb\r\n\0c", 8), true},
        {"chinese", "截屏文件", true},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"last code point", "\xF4\x8F\xBF\xBF", true},
        {"noncharacter U+FFFF", "\xEF\xBF\xBF", true},
        {"gbk text", "\xBD\xD8\xC6\xC1", false},
        {"overlong two bytes (gbk 联通)", "\xC1\xAA\xCD\xA8", false},
        {"overlong NUL", "\xC0\x80", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"lone continuation byte", "a\x80", false},
        {"cut off at the end", "a\xE6\x88", false},
        {"ascii where a continuation belongs",
         "\xE6\x88"
         "A",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    }
}

TEST(ConfigText, DecodesGb18030WhenTheBytesAreNotUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        // Expected UTF-8; a GB18030 mark past the start comes out as U+FEFF instead of being
        // dropped.
        std::string text;
    };
    const Case cases[] = {
        {"utf-8 stays as it is", "Path=/é/截图", "Path=/é/截图"},
        {"utf-8 mark dropped", "\xEF\xBB\xBFx=1", "x=1"},
        {"gbk", "\xBD\xD8\xC6\xC1\xCE\xC4\xBC\xFE", "截屏文件"},
        {"gb18030 four-byte character", "\x94\x39\xFC\x36 \x81\x30\x84\x36", "😀 ¥"},
        {"gb18030 mark dropped", "\x84\x31\x95\x33\xCD\xBC", "图"},
        {"mark only at the start", "\xCD\xBC\x84\x31\x95\x33", "图\xEF\xBB\xBF"},
        {"invalid byte replaced",
         "\xCD\xBC\xFF"
         "a",
         "图\xEF\xBF\xBD"
         "a"},
        {"cut-off character at the end", "a\xCD", "a\xEF\xBF\xBD"},
        {"lead byte before a line break", "\xCD\nb=2", "\xEF\xBF\xBD\nb=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = configTextToUtf8(c.bytes);
        EXPECT_EQ(text, c.text);
        // Whatever the input, the output must itself pass the UTF-8 check.
        EXPECT_TRUE(isValidUtf8(text));
    }
}

}  // namespace
}  // namespace pixvane
