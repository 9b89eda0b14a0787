#pragma once

#include "recording/format/recording_reader.h"

#include <QFile>
#include <QString>

#include <cstdint>

namespace pixvane {

// A finished recording file read to its end, as the player reads it.
struct RecordingSummary {
    bool opened = false;  // the file is a recording the reader takes
    int width = 0;
    int height = 0;
    int records = 0;
    std::int64_t duration = 0;
    std::size_t malformedChunks = 0;
};

inline RecordingSummary summariseRecording(const QString& path) {
    RecordingSummary summary;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return summary;
    }
    const QByteArray bytes = file.readAll();
    RecordingReader reader;
    if (reader.open({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                     static_cast<std::size_t>(bytes.size())}) != ReadError::None) {
        return summary;
    }
    summary.opened = true;
    summary.width = reader.width();
    summary.height = reader.height();
    summary.duration = reader.duration();
    while (reader.nextRecord()) {
        ++summary.records;
    }
    summary.malformedChunks = reader.malformedChunks();
    return summary;
}

}  // namespace pixvane
