#pragma once

// Opens a recording for the player: readRecordingFile takes the file's own
// bytes, the reader opens them under the player's screen-size rule, and what
// stops it is put the way the user is told it.

#include "recording/format/recording_reader.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pixvane {

struct LoadRefusal {
    enum class Kind {
        NotARecording,  // "错误的文件!"
        CannotPlay,     // not on this machine: the screen size, or out of memory
    };
    Kind kind = Kind::NotARecording;
    QString text;
};

// Reads the recording at `path` into `file` and opens `reader` on it; the
// reader keeps a view of `file`. Nothing when it can be played.
std::optional<LoadRefusal> loadRecording(const QString& path, std::uint64_t physicalMemory,
                                         std::vector<std::uint8_t>& file, RecordingReader& reader);

}  // namespace pixvane
