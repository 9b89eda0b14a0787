// libFuzzer target for what reaches the running instance's socket: any
// bytes, in any pieces, either give a frame whose payload decodes to a
// request that encodes back to the same frame (what follows it is not
// read), or are refused; nothing
// past the size limit is ever collected. The answer decoder (what a command
// reads back) gets the same bytes. Built as instance_protocol_fuzzer with
// PIXVANE_FUZZ (scripts/fuzz instance_protocol); every build links it into
// instance_protocol_fuzz_replay for ctest.

#include "cli/command_line.h"
#include "instance/instance_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "instance protocol fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte chooses how the rest arrives: in pieces of 1 to 256.
    const std::size_t piece = size == 0 ? 1 : static_cast<std::size_t>(data[0]) + 1;
    const std::string_view frame = size == 0 ? bytes : bytes.substr(1);
    pixvane::FrameReader reader(pixvane::MessageKind::Request, pixvane::kMostRequestBytes);
    for (std::size_t at = 0; at < frame.size() && reader.state() == pixvane::FrameReader::State::NeedMore;
         at += piece) {
        reader.feed(frame.substr(at, piece));
    }
    if (reader.payload().size() > pixvane::kMostRequestBytes) {
        fail("collected past the limit");
    }
    pixvane::InstanceRequest request;
    if (reader.state() == pixvane::FrameReader::State::Complete &&
        pixvane::decodeRequest(reader.payload(), request)) {
        // Bytes after the frame, in a later piece, are never read: one
        // request a connection.
        const std::size_t used = pixvane::kFrameHeaderBytes + reader.payload().size();
        if (pixvane::encodeRequest(request) != frame.substr(0, used)) {
            fail("a request did not encode back to its frame");
        }
        // Whatever words came, the command line judges them without harm.
        const pixvane::ParsedCommandLine parsed = pixvane::parseCommandLine(request.words);
        if (!parsed.request && parsed.error.empty()) {
            fail("words refused without a reason");
        }
    }
    pixvane::InstanceAnswer answer;
    if (pixvane::decodeAnswer(frame, answer) && (answer.exitCode < 0 || answer.exitCode > 255)) {
        fail("an exit code out of range");
    }
    return 0;
}
