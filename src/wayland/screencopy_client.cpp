/*
 * Connects to a Wayland compositor and binds, from its registry, shared memory, the wlroots
 * screen-copy manager, the xdg output manager and every wl_output, then fills each
 * ScreencopyOutput with its current mode, scale, logical place and name through listener
 * callbacks. The constructor needs two roundtrips: the first gathers the globals, and the second
 * delivers the outputs' events once their listeners exist; after that, m_described turns any new
 * output into a mere layout change. ScreencopyFrame::start hangs a listener on one copy that
 * records the buffer description, flags, damage and outcome into a caller-owned ScreencopyFrame.
 * ShmBuffer supplies a memfd-backed wl_buffer of the described shape, and convertRows turns its
 * 32-bit pixels into 0xffRRGGBB rows of a QImage.
 */
#include "wayland/screencopy_client.h"

#include "common/whole_file.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wlr-screencopy-unstable-v1-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pixvane {

namespace {

// Every slot of a listener must hold a function, so the events this code ignores get empty ones.
void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void outputMode(void* data, wl_output* /*output*/, uint32_t flags, int32_t width, int32_t height,
                int32_t /*refresh*/) {
    // A monitor lists each mode it supports; only the current one may set the size, or a later
    // listed mode would overwrite it.
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        static_cast<ScreencopyOutput*>(data)->pixels = QSize(width, height);
    }
}
void outputDone(void*, wl_output*) {}
void outputScale(void* data, wl_output* /*output*/, int32_t factor) {
    // The stored scale is at least 1: a reported 0 or a negative factor becomes 1.
    static_cast<ScreencopyOutput*>(data)->scale = std::max(factor, 1);
}
// Version 4's events; bound at 2, they never come (the name comes from
// the xdg output).
void outputName(void*, wl_output*, const char*) {}
void outputDescription(void*, wl_output*, const char*) {}
// The slots follow the protocol's event order; a slot out of place would call the wrong handler.
const wl_output_listener kOutput = {outputGeometry, outputMode, outputDone,
                                    outputScale,    outputName, outputDescription};

void xdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    // moveTopLeft keeps the size and setSize keeps the position, so position and size events may
    // arrive in either order.
    static_cast<ScreencopyOutput*>(data)->logical.moveTopLeft(QPoint(x, y));
}
void xdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    static_cast<ScreencopyOutput*>(data)->logical.setSize(QSize(width, height));
}
void xdgDone(void*, zxdg_output_v1*) {}
void xdgName(void* data, zxdg_output_v1*, const char* name) {
    static_cast<ScreencopyOutput*>(data)->name = name;
}
void xdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutput = {xdgPosition, xdgSize, xdgDone, xdgName, xdgDescription};

void frameBuffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
                 uint32_t height, uint32_t stride) {
    auto& f = *static_cast<ScreencopyFrame*>(data);
    // Only the first shm description is kept; any later buffer event leaves the recorded shape as
    // it was.
    if (!f.offered) {
        f.format = format;
        f.width = width;
        f.height = height;
        f.stride = stride;
        f.offered = true;
    }
    // Before version 3 no "buffer_done" follows: the description is whole.
    if (zwlr_screencopy_frame_v1_get_version(frame) < 3) {
        f.described = true;
    }
}
void frameFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
    // With Y_INVERT the rows are stored bottom-up; convertRows and the damage handling in the feed
    // flip them back.
    static_cast<ScreencopyFrame*>(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void frameReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    static_cast<ScreencopyFrame*>(data)->ready = true;
}
void frameFailed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<ScreencopyFrame*>(data)->failed = true;
}
void frameDamage(void* data, zwlr_screencopy_frame_v1*, uint32_t x, uint32_t y, uint32_t width,
                 uint32_t height) {
    // The list starts empty for each copy because start() resets the whole frame.
    static_cast<ScreencopyFrame*>(data)->damage.emplace_back(
        static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
}
// Dmabuf offers are ignored: only shared-memory buffers are ever used.
void frameDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void frameBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<ScreencopyFrame*>(data)->described = true;
}
const zwlr_screencopy_frame_v1_listener kFrame = {frameBuffer, frameFlags,  frameReady,     frameFailed,
                                                  frameDamage, frameDmabuf, frameBufferDone};

}  // namespace

// The registry's events, with access to the client.
struct ScreencopyRegistry {
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        auto& client = *static_cast<ScreencopyClient*>(data);
        const std::string_view kind(interface);
        if (kind == wl_shm_interface.name) {
            client.m_shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (kind == zwlr_screencopy_manager_v1_interface.name) {
            // Capped at 3, the highest version whose events kFrame handles, buffer_done among
            // them.
            client.m_manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_screencopy_manager_v1_interface, std::min(version, 3U)));
        } else if (kind == zxdg_output_manager_v1_interface.name && version >= 2) {
            // Version 2 or later is needed for the name event that xdgName relies on.
            client.m_xdgOutputs = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3U)));
        } else if (kind == wl_output_interface.name && version >= 2) {
            if (client.m_described) {
                // Monitors come and go during a recording: the layout is
                // no longer the one the outputs were placed in.
                client.m_layoutChanged = true;
                return;
            }
            // No listener yet: the constructor adds one after the first roundtrip, once the xdg
            // output manager is surely bound, whatever order the registry announced the globals
            // in.
            auto output = std::make_unique<ScreencopyOutput>();
            output->global = name;
            output->output =
                static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
            client.m_outputs.push_back(std::move(output));
        }
    }
    // Only the loss of a bound output matters; its objects stay alive until the destructor, and
    // the loss of other globals is not looked at.
    static void globalRemoved(void* data, wl_registry* /*registry*/, uint32_t name) {
        auto& client = *static_cast<ScreencopyClient*>(data);
        for (const auto& output : client.m_outputs) {
            if (output->global == name) {
                client.m_layoutChanged = true;
            }
        }
    }
};

namespace {
const wl_registry_listener kRegistry = {ScreencopyRegistry::global, ScreencopyRegistry::globalRemoved};
}  // namespace

ScreencopyClient::ScreencopyClient(const char* displayName) {
    m_display = wl_display_connect(displayName);
    // With no connection every pointer stays null, so usable() is false and the destructor returns
    // at once.
    if (m_display == nullptr) {
        return;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &kRegistry, this);
    // Delivers the registry's globals, so m_outputs and m_xdgOutputs are filled before the loop
    // below.
    wl_display_roundtrip(m_display);
    for (const std::unique_ptr<ScreencopyOutput>& output : m_outputs) {
        wl_output_add_listener(output->output, &kOutput, output.get());
        if (m_xdgOutputs != nullptr) {
            output->xdg = zxdg_output_manager_v1_get_xdg_output(m_xdgOutputs, output->output);
            zxdg_output_v1_add_listener(output->xdg, &kXdgOutput, output.get());
        }
    }
    // Delivers the mode, scale and xdg events requested by the loop, so each output is described
    // when the constructor returns.
    wl_display_roundtrip(m_display);
    m_described = true;
}

ScreencopyClient::~ScreencopyClient() {
    if (m_display == nullptr) {
        return;
    }
    // Per-output objects go first, then the globals, the registry and finally the connection they
    // all live on.
    for (const std::unique_ptr<ScreencopyOutput>& output : m_outputs) {
        if (output->xdg != nullptr) {
            zxdg_output_v1_destroy(output->xdg);
        }
        wl_output_destroy(output->output);
    }
    if (m_xdgOutputs != nullptr) {
        zxdg_output_manager_v1_destroy(m_xdgOutputs);
    }
    if (m_manager != nullptr) {
        zwlr_screencopy_manager_v1_destroy(m_manager);
    }
    if (m_shm != nullptr) {
        wl_shm_destroy(m_shm);
    }
    wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

bool ScreencopyClient::usable() const {
    // The xdg output manager is not required; without it outputs keep an empty name and an empty
    // logical rectangle.
    return m_display != nullptr && m_shm != nullptr && m_manager != nullptr && !m_outputs.empty();
}

// Blocks until at least one event is dispatched; libwayland returns -1 when the connection has
// failed.
bool ScreencopyClient::dispatchOnce() { return wl_display_dispatch(m_display) >= 0; }

zwlr_screencopy_frame_v1* ScreencopyFrame::start(zwlr_screencopy_manager_v1* manager, wl_output* output,
                                                 bool withPointer, ScreencopyFrame& frame) {
    // Resetting clears the flags and damage of the previous copy; `frame` must outlive the
    // returned object, because its listener writes there.
    frame = ScreencopyFrame{};
    zwlr_screencopy_frame_v1* copy =
        zwlr_screencopy_manager_v1_capture_output(manager, withPointer ? 1 : 0, output);
    zwlr_screencopy_frame_v1_add_listener(copy, &kFrame, &frame);
    return copy;
}

ShmBuffer::~ShmBuffer() { release(); }

void ShmBuffer::release() {
    if (m_buffer != nullptr) {
        wl_buffer_destroy(m_buffer);
        m_buffer = nullptr;
    }
    if (m_mapped != nullptr) {
        ::munmap(m_mapped, m_size);
        m_mapped = nullptr;
    }
}

bool ShmBuffer::fit(wl_shm* shm, std::uint32_t format, std::uint32_t width, std::uint32_t height,
                    std::uint32_t stride) {
    // Same shape as before: the existing buffer and mapping are reused.
    if (m_buffer != nullptr && format == m_format && width == m_width && height == m_height &&
        stride == m_stride) {
        return true;
    }
    // Released first, so after any failure below buffer() is null.
    release();
    // Each pixel takes 4 bytes, so a stride under width * 4 cannot hold a row: width 1920 needs at
    // least 7680.
    if (stride < width * 4 || height == 0) {
        return false;
    }
    // For example a stride of 7680 and height 1080 give 8294400 bytes.
    const std::size_t size = static_cast<std::size_t>(stride) * height;
    // The descriptor closes when this function ends; the mapping and the buffer made from the pool
    // keep the memory.
    const FileDescriptor memory(::memfd_create("pixvane-screencopy", MFD_CLOEXEC));
    if (!memory.isOpen() || ::ftruncate(memory.get(), static_cast<off_t>(size)) != 0) {
        return false;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, memory.get(), static_cast<int32_t>(size));
    m_buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                         static_cast<int32_t>(stride), format);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory
    m_mapped = mapped;
    m_size = size;
    m_format = format;
    m_width = width;
    m_height = height;
    m_stride = stride;
    return true;
}

bool convertRows(const ScreencopyFrame& frame, const std::uint8_t* bytes, int top, int rows, QImage& into,
                 int x, int y) {
    // 32-bit pixels, blue first in memory (XRGB), or red first (XBGR).
    bool redFirst = false;
    // Any other format is refused, so the caller fails the copy rather than reading unknown bytes.
    switch (frame.format) {
        case WL_SHM_FORMAT_XRGB8888:
        case WL_SHM_FORMAT_ARGB8888:
            break;
        case WL_SHM_FORMAT_XBGR8888:
        case WL_SHM_FORMAT_ABGR8888:
            redFirst = true;
            break;
        default:
            return false;
    }
    const int width = static_cast<int>(frame.width);
    const int height = static_cast<int>(frame.height);
    // Rows past the frame's height are skipped, so `top` + `rows` may overshoot.
    for (int row = top; row < top + rows && row < height; ++row) {
        // A y-inverted copy holds the bottom row first.
        const int source = frame.yInverted ? height - 1 - row : row;
        const auto* from =
            reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::size_t>(source) * frame.stride);
        auto* to = reinterpret_cast<std::uint32_t*>(into.scanLine(y + row)) + x;
        if (redFirst) {
            for (int i = 0; i < width; ++i) {
                const std::uint32_t p = from[i];
                // Red and blue swap places: an XBGR pixel 0x00112233 becomes 0xff332211; alpha is
                // always forced to 0xff.
                to[i] = 0xff000000U | ((p & 0xffU) << 16) | (p & 0xff00U) | ((p >> 16) & 0xffU);
            }
        } else {
            for (int i = 0; i < width; ++i) {
                // XRGB already has the 0xRRGGBB layout; only the top byte is set opaque.
                to[i] = from[i] | 0xff000000U;
            }
        }
    }
    return true;
}

}  // namespace pixvane
