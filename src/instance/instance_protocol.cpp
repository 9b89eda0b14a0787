/*
 * Turns requests and answers into framed byte strings and back. A request payload is a 32-bit word
 * count followed by each word as a blob: a 32-bit length, then its bytes. An answer payload is the
 * exit code followed by the output blob and the error blob. frame() puts the 12-byte header in
 * front of the payload. FrameReader gathers one frame from chunks as they arrive, and
 * decodeRequest or decodeAnswer then splits its payload, refusing any missing or extra bytes.
 */
#include "instance/instance_protocol.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cstring>

namespace pixvane {

namespace {

// The header holds these four bytes at 0–3, the version at 4–5, the kind at 6–7 and the payload
// length at 8–11, which makes kFrameHeaderBytes 12.
constexpr char kMagic[4] = {'P', 'X', 'V', 'N'};
// No command line has more words than this.
constexpr std::uint32_t kMostWords = 64;

void putU32(std::string& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    writeLe32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void putU16(std::string& out, std::uint16_t value) {
    std::uint8_t bytes[2];
    writeLe16(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::uint32_t getU32(std::string_view bytes, std::size_t at) {
    return readLe32(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

std::uint16_t getU16(std::string_view bytes, std::size_t at) {
    return readLe16(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

void putBlob(std::string& out, std::string_view blob) {
    putU32(out, static_cast<std::uint32_t>(blob.size()));
    out.append(blob);
}

// Reads a length-prefixed blob at `at`, moving past it; false when the
// payload ends first.
bool takeBlob(std::string_view payload, std::size_t& at, std::string& blob) {
    // Needs `at` <= payload.size(). Comparing what remains, rather than adding to `at`, cannot
    // overflow.
    if (payload.size() - at < 4) {
        return false;
    }
    const std::uint32_t length = getU32(payload, at);
    at += 4;
    // For example, with a 10-byte payload and `at` at 8 after the prefix, a length of 5 finds only
    // 2 bytes left and fails.
    if (payload.size() - at < length) {
        return false;
    }
    blob.assign(payload.substr(at, length));
    at += length;
    return true;
}

std::string frame(MessageKind kind, const std::string& payload) {
    std::string out(kMagic, sizeof kMagic);
    putU16(out, kProtocolVersion);
    putU16(out, static_cast<std::uint16_t>(kind));
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    return out + payload;
}

}  // namespace

std::string encodeRequest(const InstanceRequest& request) {
    std::string payload;
    putU32(payload, static_cast<std::uint32_t>(request.words.size()));
    for (const std::string& word : request.words) {
        putBlob(payload, word);
    }
    return frame(MessageKind::Request, payload);
}

std::string encodeAnswer(const InstanceAnswer& answer) {
    std::string payload;
    putU32(payload, static_cast<std::uint32_t>(answer.exitCode));
    putBlob(payload, answer.output);
    putBlob(payload, answer.error);
    return frame(MessageKind::Answer, payload);
}

FrameReader::FrameReader(MessageKind kind, std::size_t limit) : m_kind(kind), m_limit(limit) {}

FrameReader::State FrameReader::judgeHeader() {
    if (std::memcmp(m_header.data(), kMagic, sizeof kMagic) != 0) {
        return State::Invalid;
    }
    if (getU16(m_header, 4) != kProtocolVersion) {
        return State::OtherVersion;
    }
    if (getU16(m_header, 6) != static_cast<std::uint16_t>(m_kind)) {
        return State::Invalid;
    }
    m_length = getU32(m_header, 8);
    if (m_length > m_limit) {
        return State::TooLarge;
    }
    // The length was already checked against m_limit, so this reservation is never larger than the
    // limit.
    m_payload.reserve(m_length);
    return m_length == 0 ? State::Complete : State::NeedMore;
}

FrameReader::State FrameReader::feed(std::string_view bytes) {
    // A finished state is kept for good. Any bytes arriving after Complete turn it Invalid, so a
    // peer cannot send a second frame. An empty chunk changes nothing.
    if (m_state != State::NeedMore) {
        if (!bytes.empty() && m_state == State::Complete) {
            m_state = State::Invalid;
        }
        return m_state;
    }
    if (m_header.size() < kFrameHeaderBytes) {
        const std::size_t take = std::min(bytes.size(), kFrameHeaderBytes - m_header.size());
        m_header.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // The magic is judged as soon as it is there: garbage is refused
        // without waiting for a whole header.
        const std::size_t known = std::min(m_header.size(), sizeof kMagic);
        // Only the bytes received so far are compared. A first chunk "PX" passes, while "PQ" is
        // refused at once.
        if (std::memcmp(m_header.data(), kMagic, known) != 0) {
            return m_state = State::Invalid;
        }
        if (m_header.size() < kFrameHeaderBytes) {
            return m_state;
        }
        m_state = judgeHeader();
        if (m_state != State::NeedMore) {
            if (m_state == State::Complete && !bytes.empty()) {
                m_state = State::Invalid;
            }
            return m_state;
        }
    }
    // Takes only what the payload still lacks. With a length of 10, 6 bytes held and a chunk of 8,
    // 4 bytes are taken and the 4 left over make the frame Invalid.
    const std::size_t take = std::min(bytes.size(), m_length - m_payload.size());
    m_payload.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (m_payload.size() == m_length) {
        m_state = bytes.empty() ? State::Complete : State::Invalid;
    }
    return m_state;
}

bool decodeRequest(std::string_view payload, InstanceRequest& request) {
    if (payload.size() < 4) {
        return false;
    }
    const std::uint32_t count = getU32(payload, 0);
    // The count is capped before the loop, so a forged count cannot drive a long loop. Each word
    // also needs at least its 4-byte prefix.
    if (count > kMostWords) {
        return false;
    }
    std::size_t at = 4;
    request.words.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string word;
        // A word containing a NUL byte makes the whole request malformed.
        if (!takeBlob(payload, at, word) || word.find('\0') != std::string::npos) {
            return false;
        }
        request.words.push_back(std::move(word));
    }
    // Bytes left over after the last word also make the request malformed.
    return at == payload.size();
}

bool decodeAnswer(std::string_view payload, InstanceAnswer& answer) {
    if (payload.size() < 4) {
        return false;
    }
    // The exit code travels as an unsigned 32-bit value. Anything outside 0..255, including a
    // value that is negative after the cast, is refused below.
    answer.exitCode = static_cast<int>(getU32(payload, 0));
    std::size_t at = 4;
    return takeBlob(payload, at, answer.output) && takeBlob(payload, at, answer.error) &&
           at == payload.size() && answer.exitCode >= 0 && answer.exitCode <= 255;
}

}  // namespace pixvane
