#pragma once

#include "recording/format/recording_reader.h"

#include <QFile>
#include <QImage>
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

enum class RecordingFrame { First, Last };

// A finished recording's first or last picture, as the player shows it;
// null when the file is not one.
inline QImage recordingFrame(const QString& path, RecordingFrame which) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    RecordingReader reader;
    if (reader.open({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                     static_cast<std::size_t>(bytes.size())}) != ReadError::None ||
        !reader.nextRecord()) {
        return {};
    }
    while (which == RecordingFrame::Last && reader.nextRecord()) {
    }
    // Rows of blue, green, red, bottom row first.
    QImage frame(reader.width(), reader.height(), QImage::Format_RGB32);
    const auto width = static_cast<std::size_t>(reader.width());
    for (int y = 0; y < reader.height(); ++y) {
        const std::uint8_t* row =
            reader.pixels().data() + static_cast<std::size_t>(reader.height() - 1 - y) * width * 3;
        for (int x = 0; x < reader.width(); ++x) {
            frame.setPixel(x, y, qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]));
        }
    }
    return frame;
}

}  // namespace pixvane
