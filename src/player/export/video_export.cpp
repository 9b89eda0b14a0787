#include "player/export/video_export.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "player/export/export_protocol.h"
#include "player/export/gif_palette.h"
#include "player/export/video_encoder.h"
#include "player/frame_pixels.h"
#include "player/player_board.h"
#include "recording/format/recording_reader.h"

namespace pixvane {

namespace {

// The frame image's bottom-up blue-green-red rows as a picture, with the
// pointer on it where the player shows it.
void composeFrame(const RecordingReader& reader, PointerPosition pointer, const QImage& pointerPicture,
                  QImage& frame) {
    const int width = reader.width();
    const int height = reader.height();
    frameToRgb32(reader.pixels(), width, height, PixelRect{0, 0, width, height},
                 reinterpret_cast<std::uint32_t*>(frame.bits()),
                 static_cast<std::size_t>(frame.bytesPerLine()) / 4);
    QPainter painter(&frame);
    painter.drawImage(pointer.x, pointer.y, pointerPicture);
}

// One pass over the recording. Every moment the video can tell apart (one
// tick of the target) becomes one frame: the screen after the last record
// of that tick. `wanted(ms, last)` says whether the frame is needed at all,
// so that a pass that samples does not pay for drawing the rest.
class MomentWalk {
  public:
    using Wanted = std::function<bool(std::int64_t milliseconds, bool last)>;
    using Take = std::function<ExportResult(const QImage& frame, std::int64_t milliseconds)>;

    MomentWalk(RecordingReader& reader, int tickMilliseconds)
        : m_reader(reader),
          m_tick(tickMilliseconds),
          m_frame(reader.width(), reader.height(), QImage::Format_RGB32),
          m_pointer(PlayerBoard::pointerPicture()) {}

    // `from` and `to` place this pass within the whole export's progress.
    ExportResult run(const Wanted& wanted, const Take& take, const ExportProgress& progress, double from,
                     double to) {
        const auto chunks = static_cast<double>(std::max<std::size_t>(m_reader.chunkCount(), 1));
        while (const std::optional<FrameRecord> record = m_reader.nextRecord()) {
            const std::int64_t tick = record->time / m_tick;
            const std::optional<FrameRecord> next = m_reader.peekRecord();
            // A later record in the same tick (or a time that went back,
            // which only a damaged file has) shows the moment more completely.
            if (next && next->time / m_tick <= tick) {
                continue;
            }
            const std::int64_t milliseconds = tick * m_tick;
            if (wanted(milliseconds, !next)) {
                composeFrame(m_reader, PointerPosition{record->pointerX, record->pointerY}, m_pointer,
                             m_frame);
                ExportResult taken = take(m_frame, milliseconds);
                if (taken.error != ExportError::None) {
                    return taken;
                }
            }
            const double done = static_cast<double>(m_reader.currentChunk() + 1) / chunks;
            if (progress && !progress(from + (to - from) * std::min(done, 1.0))) {
                ExportResult cancelled;
                cancelled.error = ExportError::Cancelled;
                return cancelled;
            }
        }
        return {};
    }

  private:
    RecordingReader& m_reader;
    std::int64_t m_tick;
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
                             added.detail = QStringLiteral("collecting the colours failed");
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
        result.detail = QStringLiteral("no palette came out");
    }
    return result;
}

}  // namespace

ExportResult exportRecording(std::span<const std::uint8_t> recording, const QString& output,
                             const ExportProgress& progress) {
    ExportResult result;
    // Encoders describe themselves at length on standard error; failures
    // reach the caller through the result.
    av_log_set_level(AV_LOG_ERROR);
    const VideoTarget* target = videoTargetFor(output);
    if (target == nullptr) {
        result.error = ExportError::UnknownFormat;
        result.detail = QStringLiteral("%1: use .mp4, .webm, .gif or .apng").arg(QFileInfo(output).suffix());
        return result;
    }
    RecordingReader reader;
    if (reader.open(recording) != ReadError::None) {
        result.error = ExportError::NotARecording;
        result.detail = QStringLiteral("not a recording");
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
        reader.open(recording);  // from the start again
    }
    // Beside the target, so the rename stays on one file system.
    const QString temporary = output + QLatin1String(exporting::kPartSuffix);
    const auto removeTemporary = [&temporary] { QFile::remove(temporary); };
    VideoEncoder encoder;
    result = encoder.open(*target, temporary, reader.width(), reader.height(), palette.get());
    if (result.error != ExportError::None) {
        removeTemporary();
        return result;
    }
    int frames = 0;
    result = MomentWalk(reader, target->tickMilliseconds)
                 .run([](std::int64_t, bool) { return true; },
                      [&](const QImage& frame, std::int64_t milliseconds) {
                          ++frames;
                          return encoder.add(frame, milliseconds);
                      },
                      progress, paletteShare, 1.0);
    if (result.error == ExportError::None) {
        result = encoder.finish();
    }
    result.frames = frames;
    result.skippedChunks = reader.malformedChunks();
    if (result.error == ExportError::None) {
        // rename(2) replaces an older file of that name in one step.
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(output).constData()) !=
            0) {
            result.error = ExportError::WriteFailed;
            result.detail = QStringLiteral("cannot rename %1 to %2").arg(temporary, output);
        }
    }
    if (result.error != ExportError::None) {
        removeTemporary();
    }
    return result;
}

}  // namespace pixvane
