#pragma once

// GIF holds 256 colours per frame. The colours are chosen once for the whole
// video from its frames (FFmpeg's palettegen filter), then every frame is
// mapped onto them with error-diffusion dithering (paletteuse). Two passes
// over the recording rather than one graph with both filters: the one-pass
// graph holds every frame in memory until the palette is known, gigabytes
// for a minute of a full-HD screen.

extern "C" {
#include <libavutil/frame.h>
}

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct AVFilterGraph;
struct AVFilterContext;

namespace pixvane {

struct FilterGraphFree {
    void operator()(AVFilterGraph* graph) const;
};
struct AVFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, AVFrameFree>;

// Pass one: collects the colours of the frames it is given.
class PaletteCollector {
  public:
    // False (with `error`) when the filters are missing.
    bool open(int width, int height, QString& error);
    bool add(const QImage& frame, std::int64_t milliseconds);
    // The 16 x 16 palette picture, or null on failure.
    FramePointer finish();

  private:
    std::unique_ptr<AVFilterGraph, FilterGraphFree> m_graph;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
};

// Pass two: maps RGB32 frames onto the palette; hands each paletted frame
// (pixel format PAL8, times in milliseconds) to the consumer.
class PaletteMapper {
  public:
    using Consumer = std::function<bool(AVFrame*)>;
    bool open(int width, int height, const AVFrame& palette, QString& error);
    bool add(const QImage& frame, std::int64_t milliseconds, const Consumer& consumer);
    bool finish(const Consumer& consumer);

  private:
    bool drain(const Consumer& consumer);
    std::unique_ptr<AVFilterGraph, FilterGraphFree> m_graph;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    FramePointer m_out;
};

}  // namespace pixvane
