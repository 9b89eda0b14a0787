#pragma once

// The wlroots screen-copy protocol as this folder uses it: one connection to
// the compositor with its outputs, and copies of an output into shared
// memory. Not seen outside src/wayland/.

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_buffer;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct zwlr_screencopy_frame_v1;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace pixvane {

struct ScreencopyOutput {
    std::uint32_t global = 0;  // the registry's name for it
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::string name;
    QRect logical;
    QSize pixels;
    int scale = 1;
};

// Shared memory the compositor copies an output into.
class ShmBuffer {
  public:
    ShmBuffer() = default;
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // A buffer of this shape, made anew only when the shape changes. False
    // when no memory could be had.
    bool fit(wl_shm* shm, std::uint32_t format, std::uint32_t width, std::uint32_t height,
             std::uint32_t stride);
    wl_buffer* buffer() const { return m_buffer; }
    const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(m_mapped); }

  private:
    void release();
    std::uint32_t m_format = 0, m_width = 0, m_height = 0, m_stride = 0;
    std::size_t m_size = 0;
    void* m_mapped = nullptr;
    wl_buffer* m_buffer = nullptr;
};

// One copy of one output under way, filled in by the compositor's events.
struct ScreencopyFrame {
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    bool offered = false;    // an shm buffer was described
    bool described = false;  // every buffer was (version 3), or the first (earlier)
    bool yInverted = false;
    bool ready = false;
    bool failed = false;
    // What changed since the previous copy, in buffer pixels (a copy with
    // damage only).
    std::vector<QRect> damage;

    // Starts a copy of `output` with `frame` as its listener's data; the
    // caller destroys the returned object.
    static zwlr_screencopy_frame_v1* start(zwlr_screencopy_manager_v1* manager, wl_output* output,
                                           bool withPointer, ScreencopyFrame& frame);
};

// The rows of a copied buffer as pixels of ours (0xffRRGGBB): `rows` from
// `top` of the buffer into `into` at (`x`, `y` + row). False for a layout we
// do not read.
bool convertRows(const ScreencopyFrame& frame, const std::uint8_t* bytes, int top, int rows, QImage& into,
                 int x, int y);

class ScreencopyClient {
  public:
    // Connected, with the outputs described; check `usable()`.
    explicit ScreencopyClient(const char* display);
    ~ScreencopyClient();
    ScreencopyClient(const ScreencopyClient&) = delete;
    ScreencopyClient& operator=(const ScreencopyClient&) = delete;

    // A compositor that offers screen copy, with at least one output.
    bool usable() const;
    wl_display* display() const { return m_display; }
    wl_shm* shm() const { return m_shm; }
    zwlr_screencopy_manager_v1* manager() const { return m_manager; }
    const std::vector<std::unique_ptr<ScreencopyOutput>>& outputs() const { return m_outputs; }
    // An output was added or taken away since the connection was made.
    bool layoutChanged() const { return m_layoutChanged; }

    // Waits for events until `done` or the connection fails; false then.
    template <typename Done>
    bool dispatchUntil(Done done);

  private:
    friend struct ScreencopyRegistry;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_shm* m_shm = nullptr;
    zwlr_screencopy_manager_v1* m_manager = nullptr;
    zxdg_output_manager_v1* m_xdgOutputs = nullptr;
    std::vector<std::unique_ptr<ScreencopyOutput>> m_outputs;
    bool m_described = false;
    bool m_layoutChanged = false;
    bool dispatchOnce();
};

template <typename Done>
bool ScreencopyClient::dispatchUntil(Done done) {
    while (!done()) {
        if (!dispatchOnce()) {
            return false;
        }
    }
    return true;
}

}  // namespace pixvane
