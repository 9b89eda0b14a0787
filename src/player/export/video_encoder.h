#pragma once

// One output video: FFmpeg's muxer and encoder for the target format, fed
// RGB32 pictures with their times in milliseconds.

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "player/export/gif_palette.h"
#include "player/export/video_export.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace pixvane {

struct VideoTarget {
    const char* extension;
    const char* muxer;
    const char* encoder;
    int pixelFormat;       // an AVPixelFormat
    bool evenSides;        // 4:2:0 chroma needs them
    bool paletted;         // 256 colours chosen over the whole video first
    int tickMilliseconds;  // the finest time step the container stores
};

// The target named by the output's extension, or null.
const VideoTarget* videoTargetFor(const QString& output);

class VideoEncoder {
  public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Writes to `fd`, a new file opened for writing (and seeking) that the
    // caller closes after finish(). `palette` is required for paletted
    // targets and ignored otherwise.
    ExportResult open(const VideoTarget& target, int fd, int width, int height,
                      const AVFrame* palette = nullptr);
    // Times must grow from call to call.
    ExportResult add(const QImage& picture, std::int64_t milliseconds);
    ExportResult finish();

  private:
    ExportResult send(AVFrame* frame);

    struct Contexts;
    std::unique_ptr<Contexts> m_;
    PaletteMapper m_mapper;
    bool m_paletted = false;
    int m_fd = -1;  // FFmpeg's output goes here
    int m_width = 0;
    int m_height = 0;
};

}  // namespace pixvane
