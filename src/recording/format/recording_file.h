#pragma once

// Reads a recording from a file that anyone may have handed us: a recording
// of ours, or a pipe, a device, a huge file or anything else under a
// recording's name.
//
// The file is opened without waiting (a FIFO with no writer would block
// open() for ever) and must be a regular file. It is judged from its end,
// where every recording ends with the runtime's length and signature, the
// section marker and the trailer, and only the recording's own bytes are
// read: from the section marker that begins the recording data to the end
// of the file. A player image in front, however large, is never read.

#include <cstdint>
#include <string>
#include <vector>

namespace pixvane {

enum class RecordingFileStatus {
    Ok,
    CannotOpen,      // open() failed: error() says why
    NotRegularFile,  // a FIFO, a device, a folder, a socket
    NotARecording,   // the end of the file is not a recording's end
    ReadFailed,      // a read failed or the file shrank meanwhile: error() says why
    OutOfMemory,     // the recording's bytes could not be held
};

struct RecordingFileBytes {
    RecordingFileStatus status = RecordingFileStatus::NotARecording;
    int error = 0;  // errno for CannotOpen and ReadFailed
    // From the marker before the recording data to the end of the file; a
    // file that RecordingReader::open takes as the whole recording.
    std::vector<std::uint8_t> bytes;
    std::uint64_t offset = 0;  // where `bytes` begin in the file
};

RecordingFileBytes readRecordingFile(const std::string& path);

// True when `path` is a regular file that ends the way every recording ends
// (the runtime's footer). Reads those few bytes only, without waiting.
bool endsLikeRecording(const std::string& path);

}  // namespace pixvane
