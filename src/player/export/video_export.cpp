#include "player/export/video_export.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "player/frame_pixels.h"
#include "player/player_board.h"
#include "recording/format/recording_reader.h"

namespace pixvane {

namespace {

struct Target {
    const char* extension;
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixelFormat;
    bool evenSides;  // 4:2:0 chroma needs them
};

constexpr Target kTargets[] = {
    {"mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, true},
    {"webm", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, true},
    {"apng", "apng", "apng", AV_PIX_FMT_RGB24, false},
    {"png", "apng", "apng", AV_PIX_FMT_RGB24, false},
};

const Target* targetFor(const QString& output) {
    const QString suffix = QFileInfo(output).suffix().toLower();
    for (const Target& t : kTargets) {
        if (suffix == QLatin1String(t.extension)) {
            return &t;
        }
    }
    return nullptr;
}

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct FormatFree {
    void operator()(AVFormatContext* f) const {
        if (f != nullptr && f->pb != nullptr) {
            avio_closep(&f->pb);
        }
        avformat_free_context(f);
    }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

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

class Encoder {
  public:
    ExportResult open(const Target& target, const QString& path, int width, int height) {
        ExportResult result;
        const std::string file = QFile::encodeName(path).toStdString();
        AVFormatContext* format = nullptr;
        if (avformat_alloc_output_context2(&format, nullptr, target.muxer, file.c_str()) < 0 ||
            format == nullptr) {
            return fail(ExportError::EncoderMissing,
                        QStringLiteral("no %1 muxer").arg(QLatin1String(target.muxer)));
        }
        m_format.reset(format);
        const AVCodec* codec = avcodec_find_encoder_by_name(target.encoder);
        if (codec == nullptr) {
            return fail(ExportError::EncoderMissing,
                        QStringLiteral("no %1 encoder").arg(QLatin1String(target.encoder)));
        }
        m_stream = avformat_new_stream(format, nullptr);
        m_codec.reset(avcodec_alloc_context3(codec));
        if (m_stream == nullptr || !m_codec) {
            return fail(ExportError::EncoderMissing, QStringLiteral("out of memory"));
        }
        m_width = target.evenSides ? width & ~1 : width;
        m_height = target.evenSides ? height & ~1 : height;
        AVCodecContext* c = m_codec.get();
        c->width = m_width;
        c->height = m_height;
        c->pix_fmt = target.pixelFormat;
        c->time_base = AVRational{1, 1000};
        c->framerate = AVRational{30, 1};
        c->gop_size = 300;
        if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (std::string_view(target.encoder) == "libx264") {
            av_opt_set(c->priv_data, "preset", "veryfast", 0);
            av_opt_set(c->priv_data, "crf", "23", 0);
        } else if (std::string_view(target.encoder) == "libvpx-vp9") {
            c->bit_rate = 0;
            av_opt_set(c->priv_data, "crf", "32", 0);
            av_opt_set(c->priv_data, "deadline", "realtime", 0);
            av_opt_set(c->priv_data, "cpu-used", "8", 0);
            av_opt_set(c->priv_data, "row-mt", "1", 0);
        }
        int error = avcodec_open2(c, codec, nullptr);
        if (error < 0) {
            return fail(ExportError::EncoderMissing,
                        QStringLiteral("cannot open the encoder: %1").arg(avError(error)));
        }
        avcodec_parameters_from_context(m_stream->codecpar, c);
        m_stream->time_base = c->time_base;
        error = avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE);
        if (error < 0) {
            return fail(ExportError::WriteFailed, avError(error));
        }
        // Without an edit list: it would end at the last frame's time and so
        // hide that frame, whose length is not known when it is written.
        AVDictionary* options = nullptr;
        if (std::string_view(target.muxer) == "mp4") {
            av_dict_set(&options, "use_editlist", "0", 0);
        }
        error = avformat_write_header(format, &options);
        av_dict_free(&options);
        if (error < 0) {
            return fail(ExportError::WriteFailed, avError(error));
        }
        // Same size in and out: an odd last column or row is cut, not scaled.
        m_scale.reset(sws_getContext(m_width, m_height, AV_PIX_FMT_BGRA, m_width, m_height,
                                     target.pixelFormat, SWS_POINT, nullptr, nullptr, nullptr));
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_scale || !m_frame || !m_packet) {
            return fail(ExportError::EncoderMissing, QStringLiteral("out of memory"));
        }
        m_frame->format = target.pixelFormat;
        m_frame->width = m_width;
        m_frame->height = m_height;
        if (av_frame_get_buffer(m_frame.get(), 0) < 0) {
            return fail(ExportError::EncoderMissing, QStringLiteral("out of memory"));
        }
        return result;
    }

    ExportResult add(const QImage& picture, std::int64_t milliseconds) {
        if (av_frame_make_writable(m_frame.get()) < 0) {
            return fail(ExportError::WriteFailed, QStringLiteral("out of memory"));
        }
        const std::uint8_t* source[] = {picture.constBits()};
        const int stride[] = {static_cast<int>(picture.bytesPerLine())};
        // RGB32 is stored blue, green, red, alpha: BGRA for swscale.
        sws_scale(m_scale.get(), source, stride, 0, m_height, m_frame->data, m_frame->linesize);
        // Timestamps must grow; records of one moment became one frame.
        m_lastPts = m_lastPts && milliseconds <= *m_lastPts ? *m_lastPts + 1 : milliseconds;
        m_frame->pts = *m_lastPts;
        return send(m_frame.get());
    }

    ExportResult finish() {
        ExportResult result = send(nullptr);
        if (result.error != ExportError::None) {
            return result;
        }
        const int error = av_write_trailer(m_format.get());
        if (error < 0) {
            return fail(ExportError::WriteFailed, avError(error));
        }
        if (avio_closep(&m_format->pb) < 0) {
            return fail(ExportError::WriteFailed, QStringLiteral("closing the file failed"));
        }
        return result;
    }

  private:
    static ExportResult fail(ExportError error, QString detail) {
        ExportResult result;
        result.error = error;
        result.detail = std::move(detail);
        return result;
    }

    ExportResult send(AVFrame* frame) {
        int error = avcodec_send_frame(m_codec.get(), frame);
        if (error < 0) {
            return fail(ExportError::WriteFailed, QStringLiteral("encoding failed: %1").arg(avError(error)));
        }
        while (true) {
            error = avcodec_receive_packet(m_codec.get(), m_packet.get());
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
                return {};
            }
            if (error < 0) {
                return fail(ExportError::WriteFailed,
                            QStringLiteral("encoding failed: %1").arg(avError(error)));
            }
            av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            error = av_interleaved_write_frame(m_format.get(), m_packet.get());
            if (error < 0) {
                return fail(ExportError::WriteFailed, avError(error));
            }
        }
    }

    std::unique_ptr<AVFormatContext, FormatFree> m_format;
    std::unique_ptr<AVCodecContext, CodecFree> m_codec;
    std::unique_ptr<AVFrame, FrameFree> m_frame;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    std::unique_ptr<SwsContext, ScaleFree> m_scale;
    AVStream* m_stream = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::optional<std::int64_t> m_lastPts;
};

}  // namespace

ExportResult exportRecording(std::span<const std::uint8_t> recording, const QString& output,
                             const ExportProgress& progress) {
    ExportResult result;
    // Encoders describe themselves at length on standard error; failures
    // reach the caller through the result.
    av_log_set_level(AV_LOG_ERROR);
    const Target* target = targetFor(output);
    if (target == nullptr) {
        result.error = ExportError::UnknownFormat;
        result.detail = QStringLiteral("%1: use .mp4, .webm or .apng").arg(QFileInfo(output).suffix());
        return result;
    }
    RecordingReader reader;
    if (reader.open(recording) != ReadError::None) {
        result.error = ExportError::NotARecording;
        result.detail = QStringLiteral("not a recording");
        return result;
    }
    // Beside the target, so the rename stays on one file system.
    const QString temporary = output + QStringLiteral(".part");
    const auto removeTemporary = [&temporary] { QFile::remove(temporary); };
    Encoder encoder;
    result = encoder.open(*target, temporary, reader.width(), reader.height());
    if (result.error != ExportError::None) {
        removeTemporary();
        return result;
    }
    QImage frame(reader.width(), reader.height(), QImage::Format_RGB32);
    const QImage pointer = PlayerBoard::pointerPicture();
    const std::size_t chunks = std::max<std::size_t>(reader.chunkCount(), 1);
    while (const std::optional<FrameRecord> record = reader.nextRecord()) {
        // A frame split into several records is shown once, whole.
        const std::optional<FrameRecord> next = reader.peekRecord();
        if (next && next->time == record->time) {
            continue;
        }
        composeFrame(reader, PointerPosition{record->pointerX, record->pointerY}, pointer, frame);
        ExportResult added = encoder.add(frame, record->time);
        if (added.error != ExportError::None) {
            removeTemporary();
            return added;
        }
        ++result.frames;
        if (progress &&
            !progress(static_cast<double>(reader.currentChunk() + 1) / static_cast<double>(chunks))) {
            removeTemporary();
            result.error = ExportError::Cancelled;
            return result;
        }
    }
    const int frames = result.frames;
    result = encoder.finish();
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
