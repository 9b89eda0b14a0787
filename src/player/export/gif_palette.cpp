#include "player/export/gif_palette.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/pixfmt.h>
}

#include <string>

namespace pixvane {

void FilterGraphFree::operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }

namespace {

// The frames' times are milliseconds.
AVFilterContext* makeSource(AVFilterGraph* graph, const char* name, int width, int height) {
    const std::string arguments = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                                  ":pix_fmt=" + std::to_string(AV_PIX_FMT_RGB32) +
                                  ":time_base=1/1000:pixel_aspect=1/1";
    AVFilterContext* source = nullptr;
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), name, arguments.c_str(),
                                     nullptr, graph) < 0) {
        return nullptr;
    }
    return source;
}

AVFilterContext* makeFilter(AVFilterGraph* graph, const char* filter, const char* arguments) {
    const AVFilter* made = avfilter_get_by_name(filter);
    AVFilterContext* context = nullptr;
    if (made == nullptr ||
        avfilter_graph_create_filter(&context, made, filter, arguments, nullptr, graph) < 0) {
        return nullptr;
    }
    return context;
}

// QImage::Format_RGB32 is 0xffRRGGBB words: FFmpeg's RGB32 on any machine.
// The frame only borrows the picture's rows; the source copies them.
bool push(AVFilterContext* source, const QImage& picture, std::int64_t milliseconds) {
    AVFrame frame{};
    frame.format = AV_PIX_FMT_RGB32;
    frame.width = picture.width();
    frame.height = picture.height();
    frame.data[0] = const_cast<std::uint8_t*>(picture.constBits());
    frame.linesize[0] = static_cast<int>(picture.bytesPerLine());
    frame.pts = milliseconds;
    frame.sample_aspect_ratio = AVRational{1, 1};
    return av_buffersrc_write_frame(source, &frame) >= 0;
}

}  // namespace

bool PaletteCollector::open(int width, int height, QString& error) {
    m_graph.reset(avfilter_graph_alloc());
    AVFilterGraph* graph = m_graph.get();
    m_source = graph ? makeSource(graph, "in", width, height) : nullptr;
    // Every pixel counts: a desktop's few large areas of one colour must
    // come out exact, not only the parts that move.
    AVFilterContext* collect =
        graph ? makeFilter(graph, "palettegen", "max_colors=256:stats_mode=full") : nullptr;
    m_sink = graph ? makeFilter(graph, "buffersink", nullptr) : nullptr;
    if (m_source == nullptr || collect == nullptr || m_sink == nullptr ||
        avfilter_link(m_source, 0, collect, 0) < 0 || avfilter_link(collect, 0, m_sink, 0) < 0 ||
        avfilter_graph_config(graph, nullptr) < 0) {
        error = QStringLiteral("本机的 FFmpeg 没有 palettegen 滤镜");
        return false;
    }
    return true;
}

bool PaletteCollector::add(const QImage& frame, std::int64_t milliseconds) {
    return push(m_source, frame, milliseconds);
}

FramePointer PaletteCollector::finish() {
    FramePointer palette(av_frame_alloc());
    if (!palette || av_buffersrc_write_frame(m_source, nullptr) < 0 ||
        av_buffersink_get_frame(m_sink, palette.get()) < 0) {
        return nullptr;
    }
    return palette;
}

bool PaletteMapper::open(int width, int height, const AVFrame& palette, QString& error) {
    m_graph.reset(avfilter_graph_alloc());
    m_out.reset(av_frame_alloc());
    AVFilterGraph* graph = m_graph.get();
    if (graph == nullptr || !m_out) {
        error = QStringLiteral("内存不足");
        return false;
    }
    m_source = makeSource(graph, "in", width, height);
    AVFilterContext* paletteSource = makeSource(graph, "palette", palette.width, palette.height);
    // Ordered dithering: a pattern that stays put from frame to frame, where
    // error diffusion makes still areas shimmer, files twice the size and
    // takes half as long again. Only the part of a frame that changed is
    // mapped afresh, so the rest keeps its indices and the encoder leaves
    // it out.
    AVFilterContext* map = makeFilter(graph, "paletteuse", "dither=bayer:bayer_scale=5:diff_mode=rectangle");
    m_sink = makeFilter(graph, "buffersink", nullptr);
    if (m_source == nullptr || paletteSource == nullptr || map == nullptr || m_sink == nullptr ||
        avfilter_link(m_source, 0, map, 0) < 0 || avfilter_link(paletteSource, 0, map, 1) < 0 ||
        avfilter_link(map, 0, m_sink, 0) < 0 || avfilter_graph_config(graph, nullptr) < 0) {
        error = QStringLiteral("本机的 FFmpeg 没有 paletteuse 滤镜");
        return false;
    }
    // One palette for the whole video: given at the start, then the input
    // ends and the filter keeps using it.
    FramePointer first(av_frame_clone(&palette));
    if (!first) {
        error = QStringLiteral("内存不足");
        return false;
    }
    first->pts = 0;
    if (av_buffersrc_add_frame(paletteSource, first.get()) < 0 ||
        av_buffersrc_add_frame(paletteSource, nullptr) < 0) {
        error = QStringLiteral("调色板无法使用");
        return false;
    }
    return true;
}

bool PaletteMapper::drain(const Consumer& consumer) {
    while (true) {
        const int got = av_buffersink_get_frame(m_sink, m_out.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return true;
        }
        if (got < 0) {
            return false;
        }
        const bool taken = consumer(m_out.get());
        av_frame_unref(m_out.get());
        if (!taken) {
            return false;
        }
    }
}

bool PaletteMapper::add(const QImage& frame, std::int64_t milliseconds, const Consumer& consumer) {
    return push(m_source, frame, milliseconds) && drain(consumer);
}

bool PaletteMapper::finish(const Consumer& consumer) {
    return av_buffersrc_write_frame(m_source, nullptr) >= 0 && drain(consumer);
}

}  // namespace pixvane
