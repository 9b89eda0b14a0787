// libFuzzer target for what the player and the exporter do with a file
// before they play or export it: judge it from its end, read only the
// recording's own bytes (readRecordingFile), and check the screen size its
// trailer claims before anything is allocated for it. The input is a whole
// file, handed over as a path like any other. Built as recording_file_fuzzer
// with PIXVANE_FUZZ (scripts/fuzz recording_file); every build links it into
// recording_file_fuzz_replay.

#include "player/screen_size_rule.h"
#include "recording/format/recording_file.h"
#include "recording/format/recording_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace pixvane;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "recording file fuzzer: %s\n", what);
    std::abort();
}

// The input as a file, in memory: a path to it works as one on disk.
class MemoryFile {
  public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : m_fd(memfd_create("recording", MFD_CLOEXEC)) {
        if (m_fd < 0 || (size > 0 && write(m_fd, data, size) != static_cast<ssize_t>(size))) {
            fail("cannot make the file");
        }
    }
    ~MemoryFile() { close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

  private:
    int m_fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    const RecordingFileBytes read = readRecordingFile(file.path());
    const bool ends = endsLikeRecording(file.path());
    if (read.status != RecordingFileStatus::Ok) {
        if (!read.bytes.empty()) {
            fail("a refused file left bytes behind");
        }
        return 0;
    }
    if (!ends) {
        fail("a recording read in full does not end like one");
    }
    if (read.bytes.empty() || read.offset + read.bytes.size() != size) {
        fail("the bytes read are not the file's end");
    }
    for (std::size_t i = 0; i < read.bytes.size(); ++i) {
        if (read.bytes[i] != data[read.offset + i]) {
            fail("the bytes read differ from the file");
        }
    }
    // As the player opens it: the size rule first (with a small machine, so
    // that the memory rule is reached too), then a few records.
    const ReaderLimits limits = playerReaderLimits(std::uint64_t{64} << 20);
    RecordingReader reader;
    if (reader.open(read.bytes, limits) == ReadError::None) {
        if (judgeScreenSize(reader.width(), reader.height(), std::uint64_t{64} << 20) !=
            ScreenSizeVerdict::Plausible) {
            fail("the reader took a size the player's rule refuses");
        }
        for (int i = 0; i < 64 && reader.nextRecord(); ++i) {
        }
    }
    return 0;
}
