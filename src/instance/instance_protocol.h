#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pixvane {

// The messages a command and the running instance exchange over the local
// socket. Each is one frame: the magic "PXVN", a version, the kind, the
// payload's length (little-endian) and the payload. A command sends one
// request and reads one answer; either side drops a peer whose frame breaks
// these rules.
inline constexpr std::uint16_t kProtocolVersion = 1;
inline constexpr std::size_t kFrameHeaderBytes = 12;
// A request is a few words and paths; anything longer is not one of ours.
inline constexpr std::size_t kMostRequestBytes = std::size_t{64} * 1024;
// An answer may carry a picture for standard output: a 8K screen as PNG
// stays far below this.
inline constexpr std::size_t kMostAnswerBytes = std::size_t{1} << 30;

enum class MessageKind : std::uint16_t { Request = 1, Answer = 2 };

struct InstanceRequest {
    std::vector<std::string> words;  // the command line after the program's name, paths made absolute
};

struct InstanceAnswer {
    int exitCode = 0;
    std::string output;  // for standard output: a saved path and a line end, or a picture
    std::string error;   // for standard error, in the user's language
};

std::string encodeRequest(const InstanceRequest& request);
std::string encodeAnswer(const InstanceAnswer& answer);

// Collects one frame from bytes as they arrive.
class FrameReader {
  public:
    enum class State {
        NeedMore,
        Complete,
        // Not a frame of ours, or of the wrong kind.
        Invalid,
        // A version this program does not speak; the header was sound.
        OtherVersion,
        // Longer than `limit`: refused as soon as the header says so.
        TooLarge,
    };

    FrameReader(MessageKind kind, std::size_t limit);
    // Takes what arrived; bytes past a complete frame are refused as Invalid.
    State feed(std::string_view bytes);
    State state() const { return m_state; }
    // The payload, once Complete.
    const std::string& payload() const { return m_payload; }

  private:
    State judgeHeader();

    MessageKind m_kind;
    std::size_t m_limit;
    std::string m_header;
    std::string m_payload;
    std::size_t m_length = 0;
    State m_state = State::NeedMore;
};

// False when the payload is not a well-formed message of that kind.
bool decodeRequest(std::string_view payload, InstanceRequest& request);
bool decodeAnswer(std::string_view payload, InstanceAnswer& answer);

}  // namespace pixvane
