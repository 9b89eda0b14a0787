/*
 * Checks the instance wire format. Requests and answers are encoded into frames and fed to a
 * FrameReader in pieces of any size until it reports Complete, then decoded back from its payload.
 * A reader is built for one MessageKind and a byte limit. It must turn away a wrong kind, another
 * version, an oversized announced length or trailing bytes as soon as the bytes received show it.
 * Decoding is tested on its own against payloads that are cut short, padded or inconsistent.
 */
#include "instance/instance_protocol.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using State = FrameReader::State;

// Strips the fixed-size header so a test can hand the bare payload straight to the decoders
// without a FrameReader.
std::string payloadOf(const std::string& frame) { return frame.substr(kFrameHeaderBytes); }

TEST(InstanceProtocol, MessagesSurviveTheTripWhateverPiecesTheyArriveIn) {
    // The words mix a space, multi-byte UTF-8, a control byte and a high byte; the last one is
    // built with an explicit length so it keeps all three bytes, and the round trip must return
    // every word exactly.
    const InstanceRequest request{{"capture", "region", "-o", "/tmp/一 张.png", std::string("a\x01\xff", 3)}};
    const std::string sent = encodeRequest(request);
    // Pieces of one byte, five bytes and the whole frame make header and payload boundaries fall
    // at many points inside a piece.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, sent.size()}) {
        SCOPED_TRACE(piece);
        FrameReader reader(MessageKind::Request, kMostRequestBytes);
        State state = State::NeedMore;
        for (std::size_t at = 0; at < sent.size(); at += piece) {
            // Until the last piece has been fed, the reader must keep asking for more; reaching
            // Complete or an error early fails here.
            ASSERT_EQ(state, State::NeedMore);
            state = reader.feed(std::string_view(sent).substr(at, piece));
        }
        ASSERT_EQ(state, State::Complete);
        InstanceRequest received;
        ASSERT_TRUE(decodeRequest(reader.payload(), received));
        EXPECT_EQ(received.words, request.words);
    }
    // The output holds a NUL, so its length is given explicitly; built from the literal alone it
    // would stop after four bytes.
    const InstanceAnswer answer{2, std::string("\x89PNG\0\r\n", 7), "无法读取屏幕"};
    FrameReader reader(MessageKind::Answer, kMostAnswerBytes);
    ASSERT_EQ(reader.feed(encodeAnswer(answer)), State::Complete);
    InstanceAnswer received;
    ASSERT_TRUE(decodeAnswer(reader.payload(), received));
    EXPECT_EQ(received.exitCode, 2);
    EXPECT_EQ(received.output, answer.output);
    EXPECT_EQ(received.error, answer.error);
    // No words at all: plain "pixvane", bring the window forward.
    FrameReader empty(MessageKind::Request, kMostRequestBytes);
    ASSERT_EQ(empty.feed(encodeRequest({})), State::Complete);
    // Starting from a non-empty word list shows that decoding replaces the words rather than
    // appending to them.
    InstanceRequest none{{"x"}};
    ASSERT_TRUE(decodeRequest(empty.payload(), none));
    EXPECT_TRUE(none.words.empty());
}

TEST(InstanceProtocol, FramesThatBreakTheRulesAreRefusedAsSoonAsTheySay) {
    const std::string good = encodeRequest({{"stop"}});
    std::string otherVersion = good;
    // Each copy changes a single header byte of an otherwise good frame, so that byte alone
    // explains the expected state.
    otherVersion[4] = 2;
    std::string answerKind = good;
    answerKind[6] = 2;
    std::string huge = good;
    huge.replace(8, 4, std::string("\x00\x00\x00\x10", 4));  // 256 MB announced
    struct Case {
        const char* what;
        std::string bytes;
        State expected;
    };
    // Only the oversized frame's header is fed, so TooLarge must come from the announced length
    // alone. The two truncated frames must leave the reader at NeedMore rather than in an error.
    const Case cases[] = {
        {"the old line protocol", "activate\n", State::Invalid},
        {"garbage, refused at its first byte", "G", State::Invalid},
        {"an HTTP request", "GET / HTTP/1.1\r\n\r\n", State::Invalid},
        {"another version", otherVersion, State::OtherVersion},
        {"an answer where a request belongs", answerKind, State::Invalid},
        {"a length past the limit, before its bytes come", huge.substr(0, kFrameHeaderBytes),
         State::TooLarge},
        {"bytes after the frame", good + "x", State::Invalid},
        {"half a header", good.substr(0, 7), State::NeedMore},
        {"half a payload", good.substr(0, good.size() - 1), State::NeedMore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameReader reader(MessageKind::Request, kMostRequestBytes);
        EXPECT_EQ(reader.feed(c.bytes), c.expected);
    }
}

TEST(InstanceProtocol, PayloadsThatDoNotAddUpAreRefused) {
    // A valid two-word payload is the base that the cases below cut short or extend.
    const std::string words = payloadOf(encodeRequest({{"capture", "full"}}));
    struct Case {
        const char* what;
        std::string payload;
    };
    // The count and length cases announce far more than the bytes that follow, and each must be
    // refused anyway.
    const Case cases[] = {
        {"empty", ""},
        {"a word cut short", words.substr(0, words.size() - 1)},
        {"a byte left over", words + "x"},
        {"a word count past any command line", std::string("\xff\xff\xff\x7f", 4)},
        {"a word length past the payload", std::string("\x01\x00\x00\x00\xff\xff\xff\xff", 8)},
        {"a NUL inside a word", payloadOf(encodeRequest({{std::string("a\0b", 3)}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceRequest request;
        EXPECT_FALSE(decodeRequest(c.payload, request));
    }
    const std::string answer = payloadOf(encodeAnswer({0, "/tmp/a.png\n", ""}));
    InstanceAnswer decoded;
    // Cutting two bytes off the end of a valid answer must fail.
    EXPECT_FALSE(decodeAnswer(answer.substr(0, answer.size() - 2), decoded));
    std::string badCode = answer;
    // Overwriting the first two bytes gives the exit code noted below, which decodeAnswer must
    // refuse.
    badCode[0] = '\x00';
    badCode[1] = '\x01';  // 256
    EXPECT_FALSE(decodeAnswer(badCode, decoded));
}

}  // namespace
}  // namespace pixvane
