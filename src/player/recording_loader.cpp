/*
 * Reads the file at a path and opens the reader on its bytes, turning each way that fails into a
 * refusal with the text the user is shown. A failed allocation while reading or opening counts as
 * out of memory.
 */
#include "player/recording_loader.h"

#include "player/screen_size_rule.h"
#include "recording/format/recording_file.h"

#include <QFile>

#include <new>

namespace pixvane {

namespace {

LoadRefusal notARecording() { return {LoadRefusal::Kind::NotARecording, QStringLiteral("错误的文件!")}; }

LoadRefusal outOfMemory() {
    return {LoadRefusal::Kind::CannotPlay, QStringLiteral("内存不足，无法播放录象文件")};
}

}  // namespace

std::optional<LoadRefusal> loadRecording(const QString& path, std::uint64_t physicalMemory,
                                         std::vector<std::uint8_t>& file, RecordingReader& reader) {
    ReadError error = ReadError::None;
    try {
        RecordingFileBytes read = readRecordingFile(QFile::encodeName(path).toStdString());
        switch (read.status) {
            case RecordingFileStatus::Ok:
                break;
            case RecordingFileStatus::OutOfMemory:
                return outOfMemory();
            // Any other file status is answered as not a recording.
            default:
                return notARecording();
        }
        // Moved into the caller's vector first: the reader keeps a view of these bytes, so they
        // must live as long as the caller's reader.
        file = std::move(read.bytes);
        error = reader.open(file, playerReaderLimits(physicalMemory));
    } catch (const std::bad_alloc&) {
        error = ReadError::OutOfMemory;
    }
    switch (error) {
        case ReadError::None:
            return std::nullopt;
        case ReadError::NoPlayerRuntime:
        case ReadError::NoSectionMarker:
            return notARecording();
        case ReadError::BadScreenSize: {
            const int w = reader.width();
            const int h = reader.height();
            // Only a size judged too large for this machine's memory gets the memory text; any
            // other verdict gets the untrustworthy one.
            const bool untrustworthy =
                judgeScreenSize(w, h, physicalMemory) != ScreenSizeVerdict::TooLargeForMemory;
            return LoadRefusal{LoadRefusal::Kind::CannotPlay,
                               (untrustworthy ? QStringLiteral("录象文件的画面尺寸不可信：")
                                              : QStringLiteral("录象文件的画面太大，本机内存不够播放：")) +
                                   QStringLiteral("%1 × %2").arg(w).arg(h)};
        }
        case ReadError::OutOfMemory:
            return outOfMemory();
    }
    // A ReadError not listed above ends here as not a recording.
    return notARecording();
}

}  // namespace pixvane
