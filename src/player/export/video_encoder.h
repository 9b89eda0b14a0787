#pragma once

// One output video: FFmpeg's muxer and encoder for the target format, fed
// RGB32 pictures with their times in milliseconds.

#include "player/export/gif_palette.h"
#include "player/export/video_export.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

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
    // Times must grow from call to call. Each picture lasts until the next
    // one's time; the last until `endMilliseconds` given to finish().
    ExportResult add(const QImage& picture, std::int64_t milliseconds);
    ExportResult finish(std::int64_t endMilliseconds);

  private:
    ExportResult send(AVFrame* frame);
    // Writes the packets whose length is known: up to the next picture's
    // time, or, once `m_end` is known, up to the end.
    ExportResult writeReady();

    struct Contexts;
    std::unique_ptr<Contexts> m_;
    PaletteMapper m_mapper;
    bool m_paletted = false;
    // The pictures' times (milliseconds, growing), and the packets that wait
    // for the time of the picture after theirs: their length is written
    // with them, so that the last picture lasts until the end rather than
    // not at all.
    std::vector<std::int64_t> m_times;
    std::deque<AVPacket*> m_waiting;
    std::optional<std::int64_t> m_end;
    int m_fd = -1;  // FFmpeg's output goes here
    int m_width = 0;
    int m_height = 0;
};

}  // namespace pixvane
