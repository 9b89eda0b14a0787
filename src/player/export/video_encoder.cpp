/*
 * Encodes RGB32 pictures into a video that is written through a file descriptor the caller
 * supplies. open reads the target's muxer, encoder and pixel format, sets up the encoder and
 * either a swscale conversion or the palette mapper, and writes the header. add converts and
 * encodes each picture, and finish drains the encoder and writes the trailer. Encoded packets wait
 * in m_waiting until their duration is known: the gap to the next picture's time, or for the last
 * picture the end time given to finish. Calls must come as open, then add with rising times, then
 * finish.
 */
#include "player/export/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "common/error_text.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace pixvane {

namespace {

// videoTargetFor matches these against the output name's lowercased suffix, so .png and .apng both
// select the apng muxer and encoder. The YUV420P entries are the ones whose sides are cut to even
// sizes, and the PAL8 gif entry goes through the palette mapper.
constexpr VideoTarget kTargets[] = {
    {"mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, true, false, 1},
    {"webm", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, true, false, 1},
    // GIF counts time in hundredths of a second.
    {"gif", "gif", "gif", AV_PIX_FMT_PAL8, false, true, 10},
    {"apng", "apng", "apng", AV_PIX_FMT_RGB24, false, false, 1},
    {"png", "apng", "apng", AV_PIX_FMT_RGB24, false, false, 1},
};

// A system error (a full disk, a refused write) in the program's words;
// FFmpeg's own errors in FFmpeg's.
QString avError(int code) {
    // A small negative code is an errno negated by AVERROR, so AVUNERROR gets the errno back
    // (AVERROR(ENOSPC) reads as the system's no-space text). FFmpeg's tagged codes are large
    // negatives, and they go to av_strerror.
    if (code < 0 && code > -4096) {
        return QString::fromStdString(systemErrorText(AVUNERROR(code)));
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QStringLiteral("FFmpeg 出错：") + QString::fromUtf8(text);
}

// The output goes to a descriptor we opened ourselves (see PartFile), never
// to a name FFmpeg would open: a link planted there is never followed.
int writeToDescriptor(void* opaque, std::uint8_t* bytes, int size) {
    // opaque is the address of m_fd, so the encoder object must outlive the I/O context that calls
    // this.
    const int fd = *static_cast<int*>(opaque);
    int left = size;
    // The loop runs because write may take fewer bytes than asked. A call interrupted by a signal
    // is tried again.
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // When write returns zero with bytes still left, the failure is reported as ENOSPC instead
        // of looping for ever.
        if (n <= 0) {
            return AVERROR(n < 0 ? errno : ENOSPC);
        }
        bytes += n;
        left -= static_cast<int>(n);
    }
    return size;
}

std::int64_t seekDescriptor(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // AVSEEK_SIZE asks for the file's length, not a move, so fstat answers it.
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is masked off because lseek takes only SEEK_SET, SEEK_CUR or SEEK_END.
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

// The callers treat an empty ExportResult ({}) as success; this one carries the error kind and its
// message.
ExportResult fail(ExportError error, QString detail) {
    ExportResult result;
    result.error = error;
    result.detail = std::move(detail);
    return result;
}

struct FormatFree {
    // open allocated pb and its buffer itself and set AVFMT_FLAG_CUSTOM_IO, so they are freed here
    // before the format context. The buffer is freed through pb->buffer, the pointer the context
    // holds now.
    void operator()(AVFormatContext* f) const {
        if (f != nullptr && f->pb != nullptr) {
            av_freep(&f->pb->buffer);
            avio_context_free(&f->pb);
        }
        avformat_free_context(f);
    }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Only these two encoders get settings; gif and apng keep FFmpeg's defaults. VP9 needs bit_rate 0
// so that crf alone sets the quality.
void setEncoderOptions(std::string_view encoder, AVCodecContext* c) {
    if (encoder == "libx264") {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "crf", "23", 0);
    } else if (encoder == "libvpx-vp9") {
        c->bit_rate = 0;
        av_opt_set(c->priv_data, "crf", "32", 0);
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set(c->priv_data, "cpu-used", "8", 0);
        av_opt_set(c->priv_data, "row-mt", "1", 0);
    }
}

}  // namespace

// The match ignores case, so "Clip.MP4" gives mp4; the suffix is what follows the last dot, so
// "a.tar.gif" gives gif. A name with no known suffix gives null.
const VideoTarget* videoTargetFor(const QString& output) {
    const QString suffix = QFileInfo(output).suffix().toLower();
    for (const VideoTarget& t : kTargets) {
        if (suffix == QLatin1String(t.extension)) {
            return &t;
        }
    }
    return nullptr;
}

// Members are destroyed in reverse order, so the scaler, packet, frame and codec go before the
// format context, and stream is freed with the format.
struct VideoEncoder::Contexts {
    std::unique_ptr<AVFormatContext, FormatFree> format;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    FramePointer frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::unique_ptr<SwsContext, ScaleFree> scale;
    AVStream* stream = nullptr;
};

VideoEncoder::VideoEncoder() : m_(std::make_unique<Contexts>()) {}

// Packets still queued when encoding stops before finish are freed here.
VideoEncoder::~VideoEncoder() {
    for (AVPacket* packet : m_waiting) {
        av_packet_free(&packet);
    }
}

ExportResult VideoEncoder::open(const VideoTarget& target, int fd, int width, int height,
                                const AVFrame* palette) {
    // 4:2:0 chroma covers two by two pixels: a recording one pixel wide or
    // high has nothing such a video can show.
    if (target.evenSides && (width < 2 || height < 2)) {
        return fail(ExportError::UnsuitableRecording,
                    QStringLiteral(
                        "录象的画面只有 %1 × %2 像素，%3 视频的宽和高至少要 2 像素；请导出为 .gif 或 .apng")
                        .arg(width)
                        .arg(height)
                        .arg(QString::fromLatin1(target.extension).toUpper()));
    }
    // m_fd is stored in the object because the I/O context is given its address. The descriptor is
    // never closed here.
    m_fd = fd;
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, target.muxer, nullptr) < 0 || format == nullptr) {
        return fail(ExportError::EncoderMissing,
                    QStringLiteral("本机的 FFmpeg 没有 %1 封装器").arg(QLatin1String(target.muxer)));
    }
    m_->format.reset(format);
    const AVCodec* codec = avcodec_find_encoder_by_name(target.encoder);
    if (codec == nullptr) {
        return fail(ExportError::EncoderMissing,
                    QStringLiteral("本机的 FFmpeg 没有 %1 编码器").arg(QLatin1String(target.encoder)));
    }
    m_->stream = avformat_new_stream(format, nullptr);
    m_->codec.reset(avcodec_alloc_context3(codec));
    m_->packet.reset(av_packet_alloc());
    if (m_->stream == nullptr || !m_->codec || !m_->packet) {
        return fail(ExportError::EncoderMissing, QStringLiteral("内存不足"));
    }
    // For 4:2:0 an odd last column or row is dropped: 1921 × 1081 becomes 1920 × 1080, since & ~1
    // clears the lowest bit.
    m_width = target.evenSides ? width & ~1 : width;
    m_height = target.evenSides ? height & ~1 : height;
    m_paletted = target.paletted;
    AVCodecContext* c = m_->codec.get();
    c->width = m_width;
    c->height = m_height;
    c->pix_fmt = static_cast<AVPixelFormat>(target.pixelFormat);
    // Milliseconds, so the pictures' times go in as pts unchanged. The frame rate of 30 is
    // nominal, and gop_size puts a keyframe at least every 300 frames.
    c->time_base = AVRational{1, 1000};
    c->framerate = AVRational{30, 1};
    c->gop_size = 300;
    // This has to be set before avcodec_open2, so that the encoder puts its headers in extradata
    // for containers that want them there.
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    setEncoderOptions(target.encoder, c);
    int error = avcodec_open2(c, codec, nullptr);
    if (error < 0) {
        return fail(ExportError::EncoderMissing, QStringLiteral("无法打开 %1 编码器（%2 × %3）：%4")
                                                     .arg(QLatin1String(target.encoder))
                                                     .arg(m_width)
                                                     .arg(m_height)
                                                     .arg(avError(error)));
    }
    // This copy is made after avcodec_open2, so the stream gets the final settings and extradata.
    // The header may change the stream's time base, which is why writeReady rescales every packet.
    avcodec_parameters_from_context(m_->stream->codecpar, c);
    m_->stream->time_base = c->time_base;
    if (m_paletted) {
        QString detail;
        // The mapper gets the uncut size; paletted targets never cut it.
        if (palette == nullptr || !m_mapper.open(width, height, *palette, detail)) {
            return fail(ExportError::EncoderMissing, detail);
        }
    } else {
        // Same size in and out: an odd last column or row is cut, not scaled.
        m_->scale.reset(sws_getContext(m_width, m_height, AV_PIX_FMT_RGB32, m_width, m_height, c->pix_fmt,
                                       SWS_POINT, nullptr, nullptr, nullptr));
        // One frame with its own buffer is reused for every picture.
        m_->frame.reset(av_frame_alloc());
        if (!m_->scale || !m_->frame) {
            return fail(ExportError::EncoderMissing, QStringLiteral("内存不足"));
        }
        m_->frame->format = c->pix_fmt;
        m_->frame->width = m_width;
        m_->frame->height = m_height;
        if (av_frame_get_buffer(m_->frame.get(), 0) < 0) {
            return fail(ExportError::EncoderMissing, QStringLiteral("内存不足"));
        }
    }
    // The 64 KiB buffer belongs to the I/O context once that exists. It is freed here only when
    // avio_alloc_context fails.
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    format->pb = buffer == nullptr ? nullptr
                                   : avio_alloc_context(buffer, kBufferSize, 1, &m_fd, nullptr,
                                                        writeToDescriptor, seekDescriptor);
    if (format->pb == nullptr) {
        av_free(buffer);
        return fail(ExportError::WriteFailed, QStringLiteral("内存不足"));
    }
    // Tells libavformat that the caller owns pb, so it opens and closes no file itself.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Without an edit list: it would end at the last frame's time and so
    // hide that frame, whose length is not known when it is written.
    AVDictionary* options = nullptr;
    if (std::string_view(target.muxer) == "mp4") {
        av_dict_set(&options, "use_editlist", "0", 0);
    }
    // The header consumes the options it knows; the dictionary is freed either way.
    error = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (error < 0) {
        return fail(ExportError::WriteFailed, avError(error));
    }
    return {};
}

ExportResult VideoEncoder::add(const QImage& picture, std::int64_t milliseconds) {
    // The time is recorded first, because writeReady needs this picture's time to give the
    // previous packet its duration.
    m_times.push_back(milliseconds);
    if (m_paletted) {
        ExportResult sent;
        // One picture may yield zero or more paletted frames. Each goes to send, and the first
        // error stops the drain and is returned as it is.
        const bool mapped = m_mapper.add(picture, milliseconds, [this, &sent](AVFrame* frame) {
            sent = send(frame);
            return sent.error == ExportError::None;
        });
        // The mapper failed without any send error, so the failure is reported as a colour
        // conversion failure.
        if (!mapped && sent.error == ExportError::None) {
            return fail(ExportError::WriteFailed, QStringLiteral("转换颜色失败"));
        }
        return sent;
    }
    AVFrame* frame = m_->frame.get();
    // The encoder may still hold the last frame's buffer; making the frame writable gives it a
    // fresh buffer instead of overwriting that one.
    if (av_frame_make_writable(frame) < 0) {
        return fail(ExportError::WriteFailed, QStringLiteral("内存不足"));
    }
    const std::uint8_t* source[] = {picture.constBits()};
    const int stride[] = {static_cast<int>(picture.bytesPerLine())};
    // Exactly m_height rows of m_width pixels are read, so an odd picture's extra column and row
    // are never touched.
    sws_scale(m_->scale.get(), source, stride, 0, m_height, frame->data, frame->linesize);
    frame->pts = milliseconds;
    return send(frame);
}

ExportResult VideoEncoder::finish(std::int64_t endMilliseconds) {
    // m_end is set before anything is drained, so that writeReady can give the last queued packet
    // a duration.
    m_end = endMilliseconds;
    if (m_paletted) {
        ExportResult sent;
        const bool mapped = m_mapper.finish([this, &sent](AVFrame* frame) {
            sent = send(frame);
            return sent.error == ExportError::None;
        });
        if (!mapped) {
            return sent.error != ExportError::None
                       ? sent
                       : fail(ExportError::WriteFailed, QStringLiteral("转换颜色失败"));
        }
    }
    // A null frame drains the encoder. The following writeReady empties the queue even when no
    // packet came out during the drain.
    ExportResult result = send(nullptr);
    if (result.error == ExportError::None) {
        result = writeReady();
    }
    if (result.error != ExportError::None) {
        return result;
    }
    // GIF and APNG take the last frame's delay from an option of their own
    // ("final_delay": hundredths of a second in GIF, seconds as a fraction
    // in APNG), not from its packet; read when the trailer is written.
    if (!m_times.empty()) {
        // The last picture lasts from its time to the end, clamped to 1–65535 ms. A picture at
        // 9000 with an end of 10000 gives 1000: APNG gets 1000/1000 s, and GIF gets (1000 + 5) /
        // 10 = 100 hundredths.
        const std::int64_t last = std::clamp<std::int64_t>(endMilliseconds - m_times.back(), 1, 65535);
        void* muxer = m_->format->priv_data;
        // Muxers without this option are left alone.
        if (const AVOption* option =
                muxer != nullptr ? av_opt_find(muxer, "final_delay", nullptr, 0, 0) : nullptr) {
            if (option->type == AV_OPT_TYPE_RATIONAL) {
                av_opt_set_q(muxer, "final_delay", AVRational{static_cast<int>(last), 1000}, 0);
            } else {
                av_opt_set_int(muxer, "final_delay", std::max<std::int64_t>((last + 5) / 10, 1), 0);
            }
        }
    }
    const int error = av_write_trailer(m_->format.get());
    if (error < 0) {
        return fail(ExportError::WriteFailed, avError(error));
    }
    // The trailer can be written while buffered bytes still fail on their way to the descriptor.
    // Flushing and then checking pb->error catches a full disk at the very end.
    avio_flush(m_->format->pb);
    if (m_->format->pb->error < 0) {
        return fail(ExportError::WriteFailed,
                    QStringLiteral("写入失败：%1").arg(avError(m_->format->pb->error)));
    }
    return result;
}

// Sends one frame, or null to drain, then pulls every packet that is ready. EAGAIN and EOF both
// end the loop normally. Each packet is moved into its own allocation so that m_->packet can take
// the next one.
ExportResult VideoEncoder::send(AVFrame* frame) {
    AVCodecContext* codec = m_->codec.get();
    int error = avcodec_send_frame(codec, frame);
    if (error < 0) {
        return fail(ExportError::WriteFailed, QStringLiteral("编码失败：%1").arg(avError(error)));
    }
    while (true) {
        error = avcodec_receive_packet(codec, m_->packet.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
            return {};
        }
        if (error < 0) {
            return fail(ExportError::WriteFailed, QStringLiteral("编码失败：%1").arg(avError(error)));
        }
        AVPacket* waiting = av_packet_alloc();
        if (waiting == nullptr) {
            return fail(ExportError::WriteFailed, QStringLiteral("内存不足"));
        }
        av_packet_move_ref(waiting, m_->packet.get());
        m_waiting.push_back(waiting);
        if (ExportResult written = writeReady(); written.error != ExportError::None) {
            return written;
        }
    }
}

// Writes queued packets in order while each one's duration can be known. Both pts and m_times are
// in milliseconds and m_times must be sorted: with pictures at 0, 40 and 100, the packet at 40
// lasts 60.
ExportResult VideoEncoder::writeReady() {
    AVCodecContext* codec = m_->codec.get();
    while (!m_waiting.empty()) {
        AVPacket* packet = m_waiting.front();
        // The codec counts in milliseconds, the pictures' own times.
        const auto next = std::upper_bound(m_times.begin(), m_times.end(), packet->pts);
        if (next != m_times.end()) {
            packet->duration = *next - packet->pts;
        } else if (m_end) {
            // The duration is at least 1, so a picture at or past the end still has a positive
            // length.
            packet->duration = std::max<std::int64_t>(*m_end - packet->pts, 1);
        } else {
            break;  // the next picture has not come yet
        }
        m_waiting.pop_front();
        // The rescale comes after the duration is set, so pts, dts and duration convert together.
        av_packet_rescale_ts(packet, codec->time_base, m_->stream->time_base);
        packet->stream_index = m_->stream->index;
        // av_interleaved_write_frame takes the packet's data reference; the packet itself is freed
        // next.
        const int error = av_interleaved_write_frame(m_->format.get(), packet);
        av_packet_free(&packet);
        if (error < 0) {
            return fail(ExportError::WriteFailed, avError(error));
        }
    }
    return {};
}

}  // namespace pixvane
