#include "wayland/wlr_screencopy.h"

#include "common/whole_file.h"

#include <wlr-screencopy-unstable-v1-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace pixvane {

namespace {

struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::string name;
    QRect logical;
    QSize pixels;
    int scale = 1;
};

struct Globals {
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto& globals = *static_cast<Globals*>(data);
    const std::string_view kind(interface);
    if (kind == wl_shm_interface.name) {
        globals.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (kind == zwlr_screencopy_manager_v1_interface.name) {
        globals.screencopy = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, std::min(version, 3U)));
    } else if (kind == zxdg_output_manager_v1_interface.name && version >= 2) {
        globals.xdgOutputs = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3U)));
    } else if (kind == wl_output_interface.name && version >= 2) {
        auto output = std::make_unique<Output>();
        output->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        globals.outputs.push_back(std::move(output));
    }
}

void onGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener kRegistry = {onGlobal, onGlobalRemoved};

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void outputMode(void* data, wl_output* /*output*/, uint32_t flags, int32_t width, int32_t height,
                int32_t /*refresh*/) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        static_cast<Output*>(data)->pixels = QSize(width, height);
    }
}
void outputDone(void*, wl_output*) {}
void outputScale(void* data, wl_output* /*output*/, int32_t factor) {
    static_cast<Output*>(data)->scale = std::max(factor, 1);
}
// Version 4's events; bound at 2, they never come (the name comes from
// the xdg output).
void outputName(void*, wl_output*, const char*) {}
void outputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutput = {outputGeometry, outputMode, outputDone,
                                    outputScale,    outputName, outputDescription};

void xdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    static_cast<Output*>(data)->logical.moveTopLeft(QPoint(x, y));
}
void xdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    static_cast<Output*>(data)->logical.setSize(QSize(width, height));
}
void xdgDone(void*, zxdg_output_v1*) {}
void xdgName(void* data, zxdg_output_v1*, const char* name) { static_cast<Output*>(data)->name = name; }
void xdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutput = {xdgPosition, xdgSize, xdgDone, xdgName, xdgDescription};

// One copy under way.
struct Frame {
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    bool offered = false;    // an shm buffer was described
    bool described = false;  // every buffer was (version 3), or the first (earlier)
    bool yInverted = false;
    bool ready = false;
    bool failed = false;
};

void frameBuffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
                 uint32_t height, uint32_t stride) {
    auto& f = *static_cast<Frame*>(data);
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
    static_cast<Frame*>(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void frameReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    static_cast<Frame*>(data)->ready = true;
}
void frameFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; }
void frameDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void frameDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void frameBufferDone(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->described = true; }
const zwlr_screencopy_frame_v1_listener kFrame = {frameBuffer, frameFlags,  frameReady,     frameFailed,
                                                  frameDamage, frameDmabuf, frameBufferDone};

// The copied bytes as a picture of ours; null for a layout we do not read.
QImage toPicture(const std::uint8_t* bytes, const Frame& frame) {
    QImage::Format layout = QImage::Format_Invalid;
    switch (frame.format) {
        case WL_SHM_FORMAT_XRGB8888:
        case WL_SHM_FORMAT_ARGB8888:
            layout = QImage::Format_RGB32;  // B, G, R, X in memory, as ours
            break;
        case WL_SHM_FORMAT_XBGR8888:
        case WL_SHM_FORMAT_ABGR8888:
            layout = QImage::Format_RGBX8888;
            break;
        default:
            return {};
    }
    const QImage view(bytes, static_cast<int>(frame.width), static_cast<int>(frame.height),
                      static_cast<qsizetype>(frame.stride), layout);
    QImage picture = view.convertToFormat(QImage::Format_RGB32);
    if (layout == QImage::Format_RGB32) {
        picture.detach();  // the view's memory goes back to the compositor
    }
    return frame.yInverted ? picture.mirrored(false, true) : picture;
}

std::optional<QImage> copyOutput(wl_display* display, const Globals& globals, wl_output* output) {
    Frame frame;
    zwlr_screencopy_frame_v1* copy = zwlr_screencopy_manager_v1_capture_output(globals.screencopy, 0, output);
    zwlr_screencopy_frame_v1_add_listener(copy, &kFrame, &frame);
    while (!frame.described && !frame.failed) {
        if (wl_display_dispatch(display) < 0) {
            frame.failed = true;
        }
    }
    std::optional<QImage> picture;
    if (!frame.failed && frame.offered && frame.stride >= frame.width * 4) {
        const std::size_t bytes = static_cast<std::size_t>(frame.stride) * frame.height;
        const FileDescriptor memory(::memfd_create("pixvane-screencopy", MFD_CLOEXEC));
        void* mapped = MAP_FAILED;
        if (memory.isOpen() && ::ftruncate(memory.get(), static_cast<off_t>(bytes)) == 0) {
            mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
        }
        if (mapped != MAP_FAILED) {
            wl_shm_pool* pool = wl_shm_create_pool(globals.shm, memory.get(), static_cast<int32_t>(bytes));
            wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(frame.width),
                                                          static_cast<int32_t>(frame.height),
                                                          static_cast<int32_t>(frame.stride), frame.format);
            zwlr_screencopy_frame_v1_copy(copy, buffer);
            while (!frame.ready && !frame.failed) {
                if (wl_display_dispatch(display) < 0) {
                    frame.failed = true;
                }
            }
            if (frame.ready) {
                QImage copied = toPicture(static_cast<const std::uint8_t*>(mapped), frame);
                if (!copied.isNull()) {
                    picture = std::move(copied);
                }
            }
            wl_buffer_destroy(buffer);
            wl_shm_pool_destroy(pool);
            ::munmap(mapped, bytes);
        }
    }
    zwlr_screencopy_frame_v1_destroy(copy);
    return picture;
}

}  // namespace

namespace {

std::optional<std::vector<OutputPicture>> readOutputs(const char* displayName, bool copy) {
    wl_display* display = wl_display_connect(displayName);
    if (display == nullptr) {
        return std::nullopt;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &globals);
    wl_display_roundtrip(display);
    std::optional<std::vector<OutputPicture>> result;
    if (globals.shm != nullptr && globals.screencopy != nullptr && !globals.outputs.empty()) {
        for (const std::unique_ptr<Output>& output : globals.outputs) {
            wl_output_add_listener(output->output, &kOutput, output.get());
            if (globals.xdgOutputs != nullptr) {
                output->xdg = zxdg_output_manager_v1_get_xdg_output(globals.xdgOutputs, output->output);
                zxdg_output_v1_add_listener(output->xdg, &kXdgOutput, output.get());
            }
        }
        wl_display_roundtrip(display);
        std::vector<OutputPicture> pictures;
        bool whole = true;
        for (const std::unique_ptr<Output>& output : globals.outputs) {
            OutputPicture described{output->name, output->logical, output->pixels, output->scale, {}};
            if (copy) {
                std::optional<QImage> picture = copyOutput(display, globals, output->output);
                if (!picture) {
                    whole = false;
                    break;
                }
                // A rotated output's copy is as the panel scans it out.
                described.pixels = picture->size();
                described.picture = std::move(*picture);
            }
            pictures.push_back(std::move(described));
        }
        if (whole) {
            result = std::move(pictures);
        }
    }
    for (const std::unique_ptr<Output>& output : globals.outputs) {
        if (output->xdg != nullptr) {
            zxdg_output_v1_destroy(output->xdg);
        }
        wl_output_destroy(output->output);
    }
    if (globals.xdgOutputs != nullptr) {
        zxdg_output_manager_v1_destroy(globals.xdgOutputs);
    }
    if (globals.screencopy != nullptr) {
        zwlr_screencopy_manager_v1_destroy(globals.screencopy);
    }
    if (globals.shm != nullptr) {
        wl_shm_destroy(globals.shm);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return result;
}

}  // namespace

std::optional<std::vector<OutputPicture>> captureOutputsWithScreencopy(const char* display) {
    return readOutputs(display, true);
}

std::optional<std::vector<OutputPicture>> describeScreencopyOutputs(const char* display) {
    return readOutputs(display, false);
}

}  // namespace pixvane
