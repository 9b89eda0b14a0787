#include "player/export/video_export.h"

extern "C" {
#include <libavutil/log.h>
}

#include "common/error_text.h"
#include "common/whole_file.h"
#include "player/export/gif_palette.h"
#include "player/export/video_encoder.h"
#include "player/export_protocol.h"
#include "player/frame_pixels.h"
#include "player/player_board.h"
#include "player/screen_size_rule.h"
#include "recording/format/recording_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace pixvane {

namespace {

// The frame image's bottom-up blue-green-red rows as a picture, with the
// pointer on it where the player shows it; none where the recording does
// not know where the pointer was (the desktop drew it into the pixels).
void composeFrame(const RecordingReader& reader, std::optional<PointerPosition> pointer,
                  const QImage& pointerPicture, QImage& frame) {
    const int width = reader.width();
    const int height = reader.height();
    frameToRgb32(reader.pixels(), width, height, PixelRect{0, 0, width, height},
                 reinterpret_cast<std::uint32_t*>(frame.bits()),
                 static_cast<std::size_t>(frame.bytesPerLine()) / 4);
    if (pointer && pointer->isKnown()) {
        QPainter painter(&frame);
        painter.drawImage(pointer->x, pointer->y, pointerPicture);
    }
}

// One pass over the recording, drawn the way the player draws it: at most
// once per display frame of a 60 Hz screen (`slotMilliseconds`, a whole
// number of the target's ticks). A frame shows the screen at its moment,
// with every record up to that moment applied; its moment is its first
// record's time (in the target's ticks), or one display frame after the
// frame before when that is later. A recording that changes every
// millisecond thus costs what the eye can see, while a sparse one keeps its
// exact, variable timing. `wanted(ms, last)` says whether the frame is
// needed at all, so that a pass that samples does not pay for drawing the
// rest. Progress is the recorded time reached, so that a recording of one
// chunk moves smoothly too.
//
// The video lasts what the recording lasts (end()): its last frame until
// the recording's duration, which a recording that held its last picture
// until its stop marks with a last record that changes nothing; that record
// makes no frame of its own. A recording without any record (made before
// recordings kept their first picture) is one frame of the black screen it
// starts from.
class MomentWalk {
  public:
    using Wanted = std::function<bool(std::int64_t milliseconds, bool last)>;
    using Take = std::function<ExportResult(const QImage& frame, std::int64_t milliseconds)>;

    MomentWalk(RecordingReader& reader, int tickMilliseconds)
        : m_reader(reader),
          m_tick(tickMilliseconds),
          m_slot(exportSlotMilliseconds(tickMilliseconds)),
          m_frame(reader.width(), reader.height(), QImage::Format_RGB32),
          m_pointer(PlayerBoard::pointerPicture()) {}

    // `from` and `to` place this pass within the whole export's progress.
    ExportResult run(const Wanted& wanted, const Take& take, const ExportProgress& progress, double from,
                     double to) {
        const double duration = std::max<double>(m_reader.duration(), 1.0);
        double done = 0.0;
        std::optional<std::int64_t> due;  // the moment of the frame being gathered
        bool changes = false;             // the records gathered change what the last frame shows
        bool lastTaken = false;           // the last frame was wanted
        while (const std::optional<FrameRecord> record = m_reader.nextRecord()) {
            // A frame's moments only grow, even where a damaged file's time
            // goes back: encoders take growing times only.
            if (!due) {
                due = std::max(inTicks(record->time), m_lastFrame + m_slot);
                changes = false;
            }
            const PointerPosition pointer{record->pointerX, record->pointerY};
            changes = changes || record->spanCount > 0 || !m_shown || pointer != *m_shown;
            const std::optional<FrameRecord> next = m_reader.peekRecord();
            if (!next && !changes) {
                // The last picture held until the stop: the frame before lasts.
                m_heldUntil = inTicks(record->time);
            } else if (!next || inTicks(next->time) > *due) {
                lastTaken = wanted(*due, !next);
                if (lastTaken) {
                    composeFrame(m_reader, pointer, m_pointer, m_frame);
                    ExportResult taken = take(m_frame, *due);
                    if (taken.error != ExportError::None) {
                        return taken;
                    }
                }
                m_shown = pointer;
                m_lastFrame = *due;
                due.reset();
            }
            done = std::max(done, std::clamp(record->time / duration, 0.0, 1.0));
            if (progress && !progress(from + (to - from) * done)) {
                ExportResult cancelled;
                cancelled.error = ExportError::Cancelled;
                return cancelled;
            }
        }
        if (!m_shown || !lastTaken) {
            // No record at all, or a last frame passed over for a held
            // picture: the screen as the recording ends shows it.
            const std::int64_t at = m_shown ? m_lastFrame : 0;
            if (wanted(at, true)) {
                composeFrame(m_reader, m_shown, m_pointer, m_frame);
                ExportResult taken = take(m_frame, at);
                if (taken.error != ExportError::None) {
                    return taken;
                }
            }
            m_lastFrame = at;
        }
        if (progress && !progress(to)) {
            ExportResult cancelled;
            cancelled.error = ExportError::Cancelled;
            return cancelled;
        }
        return {};
    }

    // When the video ends: the recording's duration, and at least one
    // display frame after the last frame begins.
    std::int64_t end() const {
        return std::max({m_lastFrame + m_slot, m_heldUntil, inTicks(m_reader.duration())});
    }

  private:
    std::int64_t inTicks(std::int32_t milliseconds) const { return milliseconds / m_tick * m_tick; }

    RecordingReader& m_reader;
    std::int64_t m_tick;
    std::int64_t m_slot;
    std::int64_t m_lastFrame = std::numeric_limits<std::int64_t>::min() / 2;
    std::int64_t m_heldUntil = 0;
    std::optional<PointerPosition> m_shown;  // in the last frame; none before the first
    QImage m_frame;
    QImage m_pointer;
};

// The colours of a paletted video, from about thirty frames spread over the
// recording (at most two a second, and the last): a desktop's colours change
// slowly, and counting the colours of a full-HD frame costs a quarter of a
// second.
ExportResult collectPalette(RecordingReader& reader, const VideoTarget& target,
                            const ExportProgress& progress, double share, FramePointer& palette) {
    PaletteCollector collector;
    ExportResult result;
    if (!collector.open(reader.width(), reader.height(), result.detail)) {
        result.error = ExportError::EncoderMissing;
        return result;
    }
    const std::int64_t sampleEvery = std::max<std::int64_t>(500, reader.duration() / 30);
    std::optional<std::int64_t> lastSample;
    result = MomentWalk(reader, target.tickMilliseconds)
                 .run(
                     [&](std::int64_t milliseconds, bool last) {
                         if (last || !lastSample || milliseconds - *lastSample >= sampleEvery) {
                             lastSample = milliseconds;
                             return true;
                         }
                         return false;
                     },
                     [&](const QImage& frame, std::int64_t milliseconds) {
                         ExportResult added;
                         if (!collector.add(frame, milliseconds)) {
                             added.error = ExportError::EncoderMissing;
                             added.detail = QStringLiteral("收集颜色失败");
                         }
                         return added;
                     },
                     progress, 0.0, share);
    if (result.error != ExportError::None) {
        return result;
    }
    palette = collector.finish();
    if (!palette) {
        result.error = ExportError::EncoderMissing;
        result.detail = QStringLiteral("没有得到调色板");
    }
    return result;
}

QString sizeText(int width, int height) { return QStringLiteral("%1 × %2").arg(width).arg(height); }

// Why the reader refused the recording, in the words the player uses.
QString readProblem(ReadError error, const RecordingReader& reader) {
    switch (error) {
        case ReadError::BadScreenSize:
            return (judgeScreenSize(reader.width(), reader.height(), physicalMemory()) ==
                            ScreenSizeVerdict::TooLargeForMemory
                        ? QStringLiteral("录象文件的画面太大，本机内存不够导出：")
                        : QStringLiteral("录象文件的画面尺寸不可信：")) +
                   sizeText(reader.width(), reader.height());
        case ReadError::OutOfMemory:
            return QStringLiteral("内存不足，无法读取录象文件");
        case ReadError::NoPlayerRuntime:
        case ReadError::NoSectionMarker:
        case ReadError::None:
            break;
    }
    return QStringLiteral("不是录象文件");
}

// The video while it is written: a new file in the target's folder that no
// one else can have opened or planted a link under. Unnamed (O_TMPFILE)
// where the file system allows, so that nothing is left behind even when we
// are killed; otherwise under a new random name. Committing gives it the
// target's name in one step; otherwise it goes away with this object.
class PartFile {
  public:
    PartFile() = default;
    ~PartFile() { discard(); }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // 0, or the errno of the failure.
    int create(const std::string& target) {
        m_target = target;
        const auto slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : target.substr(0, slash);
        // An unnamed file is given its name through /proc at the end.
        if (::access(kOwnDescriptors, X_OK) == 0) {
            m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                return 0;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                return errno;
            }
        }
        int error = 0;
        m_fd = createUniqueFile(partPrefix(), m_name, error);
        return m_fd >= 0 ? 0 : error;
    }

    int descriptor() const { return m_fd; }

    // Flushed to the disk first: a crash soon after must not leave the
    // target's name on nothing. 0, or the errno of the failure.
    int commit() {
        if (::fsync(m_fd) != 0) {
            return errno;
        }
        if (m_name.empty()) {
            // An unnamed file gets a new name of its own first: linkat never
            // replaces, and rename then replaces the target in one step.
            const std::string self = std::string(kOwnDescriptors) + "/" + std::to_string(m_fd);
            for (int attempt = 0; attempt < 100 && m_name.empty(); ++attempt) {
                int error = 0;
                std::string name;
                // Reserve a name, then put the file there instead.
                const int reserved = createUniqueFile(partPrefix(), name, error);
                if (reserved < 0) {
                    return error;
                }
                ::close(reserved);
                ::unlink(name.c_str());
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    m_name = name;
                } else if (errno != EEXIST) {
                    return errno;
                }
            }
            if (m_name.empty()) {
                return EEXIST;
            }
        }
        if (std::rename(m_name.c_str(), m_target.c_str()) != 0) {
            return errno;
        }
        m_name.clear();
        ::close(std::exchange(m_fd, -1));
        return 0;
    }

  private:
    static constexpr const char* kOwnDescriptors = "/proc/self/fd";

    std::string partPrefix() const { return m_target + std::string(exporting::kPartSuffix) + "-"; }

    void discard() {
        if (!m_name.empty()) {
            ::unlink(m_name.c_str());
            m_name.clear();
        }
        if (m_fd >= 0) {
            ::close(std::exchange(m_fd, -1));
        }
    }

    std::string m_target;
    std::string m_name;  // empty while the file has none
    int m_fd = -1;
};

}  // namespace

int exportSlotMilliseconds(int tickMilliseconds) {
    const int tick = std::max(tickMilliseconds, 1);
    // 1000 / 60 = 16.7 ms, rounded up to whole ticks: 17 ms, or 20 ms in
    // hundredths.
    return (1000 + 60 * tick - 1) / (60 * tick) * tick;
}

ExportResult exportRecording(std::span<const std::uint8_t> recording, const QString& output,
                             const ExportProgress& progress) {
    ExportResult result;
    // Encoders describe themselves at length on standard error; failures
    // reach the caller through the result.
    av_log_set_level(AV_LOG_ERROR);
    const VideoTarget* target = videoTargetFor(output);
    if (target == nullptr) {
        const QString suffix = QFileInfo(output).suffix();
        result.error = ExportError::UnknownFormat;
        result.detail = (suffix.isEmpty() ? QStringLiteral("输出文件没有扩展名")
                                          : QStringLiteral("不能导出为扩展名是“%1”的文件").arg(suffix)) +
                        QStringLiteral("；请用 .mp4、.webm、.gif 或 .apng 作扩展名");
        return result;
    }
    RecordingReader reader;
    const ReaderLimits limits = playerReaderLimits(physicalMemory());
    if (const ReadError error = reader.open(recording, limits); error != ReadError::None) {
        result.error = ExportError::NotARecording;
        result.detail = readProblem(error, reader);
        return result;
    }
    FramePointer palette;
    // The palette pass only draws a few frames; it is a small part of the time.
    const double paletteShare = target->paletted ? 0.2 : 0.0;
    if (target->paletted) {
        result = collectPalette(reader, *target, progress, paletteShare, palette);
        if (result.error != ExportError::None) {
            return result;
        }
        reader.open(recording, limits);  // from the start again
    }
    PartFile part;
    if (const int error = part.create(QFile::encodeName(output).toStdString()); error != 0) {
        result.error = ExportError::WriteFailed;
        result.detail = QStringLiteral("无法在输出文件的文件夹中创建文件：") +
                        QString::fromStdString(systemErrorText(error));
        return result;
    }
    VideoEncoder encoder;
    result = encoder.open(*target, part.descriptor(), reader.width(), reader.height(), palette.get());
    if (result.error != ExportError::None) {
        return result;
    }
    int frames = 0;
    MomentWalk walk(reader, target->tickMilliseconds);
    result = walk.run([](std::int64_t, bool) { return true; },
                      [&](const QImage& frame, std::int64_t milliseconds) {
                          ++frames;
                          return encoder.add(frame, milliseconds);
                      },
                      progress, paletteShare, 1.0);
    if (result.error == ExportError::None) {
        result = encoder.finish(walk.end());
    }
    result.frames = frames;
    result.skippedChunks = reader.malformedChunks();
    if (result.error == ExportError::None) {
        if (const int error = part.commit(); error != 0) {
            result.error = ExportError::WriteFailed;
            result.detail =
                QStringLiteral("无法写完输出文件：") + QString::fromStdString(systemErrorText(error));
        }
    }
    // Anything not committed goes with `part`.
    return result;
}

}  // namespace pixvane
