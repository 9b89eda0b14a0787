/*
 * Reads a PipeWire video stream into a FrameStore on a PipeWire thread loop, and answers captures
 * from that store on the caller's side. The Stream constructor connects and offers pixel formats,
 * then starts the loop. From then on callbacks run on the loop thread. onFormat checks the agreed
 * format and asks for buffers and metadata, addBuffer maps DMA-BUFs, and onProcess reads each
 * queued buffer's changed parts and pointer into the store. Every failure goes through end(), so
 * the store keeps the reason; PipeWireFeed's methods only forward to that store.
 */
#include "wayland/pipewire_feed.h"

#include "common/error_text.h"
#include "wayland/frame_store.h"

#include <QRect>

#include <linux/dma-buf.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace pixvane {

namespace {

// DRM_FORMAT_MOD_LINEAR: rows one after the other, as in ordinary memory.
constexpr std::uint64_t kLinearModifier = 0;

// PipeWire reports errors as negative errno values, so the sign is flipped before looking up the
// text.
QString errorText(int negativeErrno) { return QString::fromStdString(systemErrorText(-negativeErrno)); }

// Built once on first use and shared by every place that rejects a buffer the CPU cannot read.
const QString& gpuOnlyReason() {
    static const QString why =
        QStringLiteral("这个桌面共享的屏幕画面在显卡内存中，且不是按行存放的，本程序无法读取");
    return why;
}

// pw_init runs at most once per process, however many feeds are created.
std::once_flag pipewireReady;

// Where red and blue lie in a pixel's four bytes; green is always second.
enum class ByteOrder { Bgr, Rgb };

// Any format outside these four yields none, which onFormat treats as unreadable.
std::optional<ByteOrder> byteOrderOf(std::uint32_t format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA:
            return ByteOrder::Bgr;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            return ByteOrder::Rgb;
        default:
            return std::nullopt;
    }
}

// The alpha of BGRA and RGBA is dropped: a desktop's picture is opaque.
template <int Red, int Blue>
void convertRows(const std::uint8_t* source, std::size_t sourceStride, const QRect& r, std::uint32_t* target,
                 int targetWidth) {
    // Red and Blue are byte positions within a source pixel; e.g. BGRx bytes b,g,r,x give Red 2
    // and Blue 0. Only the rows and columns of `r` are touched, and target rows are packed
    // `targetWidth` words apart.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const std::uint8_t* in = source + static_cast<std::size_t>(y) * sourceStride + r.x() * std::size_t{4};
        std::uint32_t* out = target + static_cast<std::size_t>(y) * targetWidth + r.x();
        for (int x = 0; x < r.width(); ++x, in += 4) {
            out[x] = 0xff000000u | std::uint32_t{in[Red]} << 16 | std::uint32_t{in[1]} << 8 | in[Blue];
        }
    }
}

// The parameters of a SPA object are built on the stack by variadic macros;
// these keep them in one place each.
const spa_pod* formatsWanted(spa_pod_builder& b) {
    // The enum choice counts 5 because its first value, BGRx, is the default and the four after it
    // are the alternatives; size and rate are left to the producer.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA)));
}

// Only memfd and plain-pointer buffers are offered as flags, though addBuffer still copes with a
// DMA-BUF if one arrives.
const spa_pod* mappableBuffers(spa_pod_builder& b) {
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
}

// The size is a range: a preferred size within `least` and `most`.
const spa_pod* metaWanted(spa_pod_builder& b, std::uint32_t type, int size, int least, int most) {
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(type),
        SPA_PARAM_META_size, SPA_POD_CHOICE_RANGE_Int(size, least, most)));
}

// With room for a cursor picture of `side` pixels square; none is read yet,
// but a desktop may insist on sending one. 0: the position alone.
constexpr int cursorMetaSize(int side) {
    // Example: side 64 asks for the cursor and bitmap headers plus 64*64*4 = 16384 bytes of
    // pixels.
    return side == 0 ? static_cast<int>(sizeof(spa_meta_cursor))
                     : static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

// Null when the producer attached no header metadata.
const spa_meta_header* headerOf(const spa_buffer& buffer) {
    return static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
}

// Expects at least one data block, which read checks before calling.
bool isCorrupted(const spa_buffer& buffer, const spa_meta_header* header) {
    return (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) ||
           (buffer.datas[0].chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0;
}

// The damaged rectangles within `frame`; none when the buffer carries no
// damage at all. An empty list is a picture where nothing was drawn.
std::optional<std::vector<QRect>> damageOf(const spa_buffer& buffer, const QRect& frame) {
    // No damage metadata means no information, which differs from an empty list.
    const spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_VideoDamage);
    if (meta == nullptr) {
        return std::nullopt;
    }
    std::vector<QRect> rects;
    const auto* region = static_cast<const spa_meta_region*>(spa_meta_first(meta));
    const auto* end = static_cast<const spa_meta_region*>(spa_meta_end(meta));
    // Sizes above int's range are clamped before the cast, so a huge unsigned size cannot turn
    // negative.
    constexpr auto most = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    // Stops at the metadata's end or the first invalid region, whichever comes first; `region + 1
    // <= end` makes sure the whole entry lies inside the metadata.
    for (; region + 1 <= end && spa_meta_region_is_valid(region); ++region) {
        const spa_region& r = region->region;
        const QRect rect = QRect(r.position.x, r.position.y, static_cast<int>(std::min(r.size.width, most)),
                                 static_cast<int>(std::min(r.size.height, most)))
                               .intersected(frame);
        if (!rect.isEmpty()) {
            rects.push_back(rect);
        }
    }
    return rects;
}

// A DMA-BUF's pixels mapped for reading, kept with its PipeWire buffer.
struct Mapping {
    // MAP_FAILED marks a buffer that was never mapped, so removeBuffer knows not to unmap it.
    void* start = MAP_FAILED;
    std::size_t length = 0;
};

// START and END calls bracket each CPU read; the ioctl's result is not checked.
void syncDmaBuf(const spa_data& data, std::uint64_t flags) {
    dma_buf_sync sync{flags | DMA_BUF_SYNC_READ};
    // Only makes the CPU's view coherent; without it the read may be stale.
    ::ioctl(static_cast<int>(data.fd), DMA_BUF_IOCTL_SYNC, &sync);
}

}  // namespace

// Owns every PipeWire object of one feed. Any member left null by a failed constructor step is
// skipped by the destructor.
struct PipeWireFeed::Stream {
    Stream(int remoteFd, std::uint32_t node);
    ~Stream();

    void end(const QString& why) { store.end(why); }
    void onFormat(const spa_pod* param);
    void onProcess();
    void read(const pw_buffer& buffer);
    void readPointer(const spa_buffer& buffer);
    void addBuffer(pw_buffer& buffer);
    static void removeBuffer(pw_buffer& buffer);

    // Compared against removed globals to tell when the shared node disappears.
    std::uint32_t nodeId;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    // The hooks live as long as the Stream, since PipeWire keeps them linked until removal.
    spa_hook registryListener{};
    spa_hook streamListener{};

    // The stream thread's own.
    spa_video_info_raw format{};
    // Empty until a format is agreed, and read ignores buffers until then.
    std::optional<ByteOrder> byteOrder;

    // The one place the loop thread leaves pictures, pointer and end reason for the capture side.
    FrameStore store;
};

namespace {

// The C callbacks, each passing on to the stream it was registered with.
using Stream = PipeWireFeed::Stream;

// Other globals coming and going are ignored.
void onGlobalRemove(void* data, std::uint32_t id) {
    auto* s = static_cast<Stream*>(data);
    if (id == s->nodeId) {
        s->end(QStringLiteral("桌面已停止共享屏幕"));
    }
}

// Only the error and unconnected states end the feed; a null error text becomes an empty one.
void onStateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* error) {
    auto* s = static_cast<Stream*>(data);
    if (state == PW_STREAM_STATE_ERROR) {
        s->end(QStringLiteral("屏幕共享出错：%1").arg(QString::fromUtf8(error != nullptr ? error : "")));
    } else if (state == PW_STREAM_STATE_UNCONNECTED) {
        // Also how a connection PipeWire dropped shows.
        s->end(QStringLiteral("屏幕共享已断开"));
    }
}

// A null Format param, meaning the format was cleared, is ignored.
void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Format && param != nullptr) {
        static_cast<Stream*>(data)->onFormat(param);
    }
}

void onAddBuffer(void* data, pw_buffer* buffer) { static_cast<Stream*>(data)->addBuffer(*buffer); }

// Static because it needs only the buffer's own user data, not the stream.
void onRemoveBuffer(void* /*data*/, pw_buffer* buffer) { Stream::removeBuffer(*buffer); }

void onProcess(void* data) { static_cast<Stream*>(data)->onProcess(); }

// Callbacks left unset stay null, which PipeWire skips.
pw_registry_events registryEvents() {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = onGlobalRemove;
    return events;
}

pw_stream_events streamEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.add_buffer = onAddBuffer;
    events.remove_buffer = onRemoveBuffer;
    events.process = onProcess;
    return events;
}

// PipeWire keeps pointers to these for as long as the listeners live.
const pw_registry_events kRegistryEvents = registryEvents();
// Kept at namespace scope so they outlive every listener pointing at them.
const pw_stream_events kStreamEvents = streamEvents();

}  // namespace

// Each failed step ends the store and returns, leaving later members null for the destructor to
// skip.
PipeWireFeed::Stream::Stream(int remoteFd, std::uint32_t node) : nodeId(node) {
    std::call_once(pipewireReady, [] { pw_init(nullptr, nullptr); });
    loop = pw_thread_loop_new("pixvane-screen", nullptr);
    context = loop != nullptr ? pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0) : nullptr;
    if (context == nullptr) {
        // No connection will take the descriptor on this path, so it is closed here.
        if (remoteFd >= 0) {
            ::close(remoteFd);
        }
        end(QStringLiteral("无法启动 PipeWire"));
        return;
    }
    core = remoteFd >= 0 ? pw_context_connect_fd(context, remoteFd, nullptr, 0)
                         : pw_context_connect(context, nullptr, 0);
    if (core == nullptr) {
        end(QStringLiteral("无法连接到 PipeWire：%1").arg(errorText(-errno)));
        return;
    }
    // Tells when the desktop takes the shared node away.
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    // `this` comes back as the data pointer of onGlobalRemove.
    pw_registry_add_listener(registry, &registryListener, &kRegistryEvents, this);

    // The properties mark the stream as a screen capture of video.
    stream = pw_stream_new(core, "pixvane-screen",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (stream == nullptr) {
        end(QStringLiteral("无法创建 PipeWire 视频流"));
        return;
    }
    pw_stream_add_listener(stream, &streamListener, &kStreamEvents, this);
    // Every pod built below lives inside this stack buffer, so `params` points into it.
    std::uint8_t storage[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof(storage));
    // Only formats are offered at first; buffers and metadata depend on the agreed format and are
    // asked for in onFormat.
    const spa_pod* params[] = {formatsWanted(b)};
    // Once the shared node goes, the session manager must not hand the
    // stream another video source (a camera, say).
    const int res = pw_stream_connect(
        stream, PW_DIRECTION_INPUT, nodeId,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_DONT_RECONNECT),
        params, 1);
    if (res < 0) {
        end(QStringLiteral("无法连接屏幕共享的视频流：%1").arg(errorText(res)));
        return;
    }
    // Started last, so no callback can run before the listeners and stream exist.
    if (pw_thread_loop_start(loop) < 0) {
        end(QStringLiteral("无法启动 PipeWire"));
    }
}

// The loop is stopped first so no callback runs during teardown; objects then go in the reverse
// order of their creation.
PipeWireFeed::Stream::~Stream() {
    if (loop != nullptr) {
        pw_thread_loop_stop(loop);
    }
    // The stream's listener stays for its end: mapped buffers are unmapped
    // as the stream lets go of them.
    if (stream != nullptr) {
        pw_stream_destroy(stream);
    }
    if (registry != nullptr) {
        // The hook is unlinked before the proxy it listens on is destroyed.
        spa_hook_remove(&registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    }
    if (core != nullptr) {
        pw_core_disconnect(core);
    }
    if (context != nullptr) {
        pw_context_destroy(context);
    }
    if (loop != nullptr) {
        pw_thread_loop_destroy(loop);
    }
}

void PipeWireFeed::Stream::onFormat(const spa_pod* param) {
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    spa_video_info_raw agreed{};
    // Besides raw video of a known byte order, each side must be between 1 and 65535 pixels, which
    // also keeps read's height - 1 from underflowing.
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &agreed) < 0 ||
        !byteOrderOf(agreed.format) || agreed.size.width == 0 || agreed.size.height == 0 ||
        agreed.size.width > 65535 || agreed.size.height > 65535) {
        end(QStringLiteral("桌面共享的屏幕画面格式无法读取"));
        return;
    }
    // A DMA-BUF modifier other than linear means a layout the CPU cannot walk row by row.
    if ((agreed.flags & SPA_VIDEO_FLAG_MODIFIER) != 0 && agreed.modifier != kLinearModifier) {
        end(gpuOnlyReason());
        return;
    }
    format = agreed;
    byteOrder = byteOrderOf(agreed.format);
    // The format is recorded before the store learns the size, so a buffer read after this sees
    // both.
    store.agree(QSize(static_cast<int>(agreed.size.width), static_cast<int>(agreed.size.height)));

    std::uint8_t storage[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof(storage));
    constexpr int header = sizeof(spa_meta_header);
    constexpr int region = sizeof(spa_meta_region);
    // Damage asks for 16 regions by default and accepts 1 to 16; cursor room ranges from the
    // position alone to a 256-pixel bitmap, preferring 64.
    const spa_pod* params[] = {
        mappableBuffers(b),
        metaWanted(b, SPA_META_Header, header, header, header),
        metaWanted(b, SPA_META_VideoDamage, region * 16, region, region * 16),
        metaWanted(b, SPA_META_Cursor, cursorMetaSize(64), cursorMetaSize(0), cursorMetaSize(256)),
    };
    pw_stream_update_params(stream, params, std::size(params));
}

void PipeWireFeed::Stream::addBuffer(pw_buffer& buffer) {
    // Buffers other than DMA-BUFs need no mapping here, because MAP_BUFFERS has PipeWire map them
    // into data.data.
    if (buffer.buffer->n_datas < 1 || buffer.buffer->datas[0].type != SPA_DATA_DmaBuf) {
        return;
    }
    // A DMA-BUF whose format carries no modifier also counts as unreadable here, since only a
    // declared linear layout is accepted.
    const spa_data& data = buffer.buffer->datas[0];
    // Tiled or compressed layouts are the GPU's own: only a GPU can read them.
    if ((format.flags & SPA_VIDEO_FLAG_MODIFIER) == 0 || format.modifier != kLinearModifier) {
        end(gpuOnlyReason());
        return;
    }
    auto* mapping = new Mapping;
    // The whole file is mapped from offset 0, and read adds mapoffset itself.
    mapping->length = std::size_t{data.mapoffset} + data.maxsize;
    mapping->start = ::mmap(nullptr, mapping->length, PROT_READ, MAP_SHARED, static_cast<int>(data.fd), 0);
    // Stored even when mapping failed, so removeBuffer still frees it.
    buffer.user_data = mapping;
    // Some drivers let no CPU map their buffers at all.
    if (mapping->start == MAP_FAILED) {
        end(gpuOnlyReason());
    }
}

// Non-DMA-BUF buffers carry no mapping; the null check makes this a no-op for them.
void PipeWireFeed::Stream::removeBuffer(pw_buffer& buffer) {
    auto* mapping = static_cast<Mapping*>(buffer.user_data);
    if (mapping != nullptr && mapping->start != MAP_FAILED) {
        ::munmap(mapping->start, mapping->length);
    }
    delete mapping;
    buffer.user_data = nullptr;
}

void PipeWireFeed::Stream::onProcess() {
    // Every picture waiting is read in turn: each says what it changed.
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream)) {
        // Read before the buffer goes back, because once queued the producer may overwrite it.
        read(*buffer);
        // After the picture: whoever sees the new pointer sees the picture
        // it came with.
        readPointer(*buffer->buffer);
        // Returning the buffer lets the producer fill it again.
        pw_stream_queue_buffer(stream, buffer);
    }
}

void PipeWireFeed::Stream::readPointer(const spa_buffer& buffer) {
    const auto* cursor = static_cast<const spa_meta_cursor*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    // An id of 0 means no news about the pointer.
    if (cursor != nullptr && spa_meta_cursor_is_valid(cursor)) {
        // Position and hotspot come from the stream as they are; only a valid cursor entry updates
        // the store.
        store.setPointer(StreamPointer{QPoint(cursor->position.x, cursor->position.y),
                                       QPoint(cursor->hotspot.x, cursor->hotspot.y)});
    }
}

void PipeWireFeed::Stream::read(const pw_buffer& buffer) {
    const spa_buffer& b = *buffer.buffer;
    // Buffers arriving before a format is agreed are dropped.
    if (b.n_datas < 1 || !byteOrder) {
        return;
    }
    const spa_data& data = b.datas[0];
    const QSize size(static_cast<int>(format.size.width), static_cast<int>(format.size.height));
    const QRect frame(QPoint(0, 0), size);
    const spa_meta_header* header = headerOf(b);
    // A missing header leaves the sequence at the ArrivingPicture default.
    ArrivingPicture arriving;
    if (header != nullptr) {
        arriving.sequence = header->seq;
    }
    arriving.corrupted = isCorrupted(b, header);
    // Desktops send a buffer without a picture when only the pointer moved.
    arriving.hasPixels = data.chunk->size != 0;
    arriving.damage = damageOf(b, frame);
    // The store decides which parts are worth reading from sequence, corruption, damage and its
    // own state; none means the buffer is skipped.
    std::optional<std::vector<QRect>> parts = store.partsToRead(arriving, frame);
    if (!parts) {
        return;
    }
    // A DMA-BUF is read through its own mapping plus mapoffset; any other buffer through the
    // pointer PipeWire mapped.
    const auto* mapping = static_cast<const Mapping*>(buffer.user_data);
    const void* memory = data.type == SPA_DATA_DmaBuf
                             ? (mapping != nullptr && mapping->start != MAP_FAILED
                                    ? static_cast<const std::uint8_t*>(mapping->start) + data.mapoffset
                                    : nullptr)
                             : data.data;
    // Four bytes per pixel in all four accepted formats.
    const std::uint64_t rowBytes = std::uint64_t{format.size.width} * 4;
    // A producer that leaves the stride unset packs its rows.
    const std::uint64_t stride = data.chunk->stride == 0  ? rowBytes
                                 : data.chunk->stride > 0 ? static_cast<std::uint64_t>(data.chunk->stride)
                                                          : 0;
    // Taken modulo maxsize so the offset lands inside the buffer; with maxsize 0 it is 0 and the
    // bounds check below ends the feed.
    const std::uint64_t offset = data.maxsize > 0 ? data.chunk->offset % data.maxsize : 0;
    // The last row's start plus one row; e.g. 1920x1080 at stride 7680 needs 7680*1079 + 7680 =
    // 8294400 bytes. 64-bit math keeps this from overflowing.
    const std::uint64_t extent = stride * (format.size.height - 1) + rowBytes;
    // A null pointer, a negative stride (turned into 0 above) or rows reaching past the chunk or
    // buffer all end the feed rather than read out of bounds.
    if (memory == nullptr || stride < rowBytes || extent > data.chunk->size ||
        offset + extent > data.maxsize) {
        end(QStringLiteral("桌面发来的屏幕画面不完整"));
        return;
    }
    const auto* pixels = static_cast<const std::uint8_t*>(memory) + offset;

    if (data.type == SPA_DATA_DmaBuf) {
        syncDmaBuf(data, DMA_BUF_SYNC_START);
    }
    const ByteOrder order = *byteOrder;
    // The store calls back once per area to read, handing its picture's pixels, whose rows are the
    // frame's width apart.
    store.store(size, std::move(*parts), [&](const QRect& area, std::uint32_t* picture) {
        if (order == ByteOrder::Bgr) {
            convertRows<2, 0>(pixels, stride, area, picture, size.width());
        } else {
            convertRows<0, 2>(pixels, stride, area, picture, size.width());
        }
    });
    if (data.type == SPA_DATA_DmaBuf) {
        syncDmaBuf(data, DMA_BUF_SYNC_END);
    }
}

// The stream connects and starts its thread here, so pictures may arrive before the first capture.
PipeWireFeed::PipeWireFeed(int remoteFd, std::uint32_t nodeId)
    : m_stream(std::make_unique<Stream>(remoteFd, nodeId)) {}

PipeWireFeed::~PipeWireFeed() = default;

// Waiting, copying and change tracking all happen inside the store.
GrabStatus PipeWireFeed::capture(ScreenFrame& frame, CaptureScope scope) {
    return m_stream->store.take(frame, scope);
}

QString PipeWireFeed::endReason() const { return m_stream->store.endReason(); }

QSize PipeWireFeed::frameSize() const { return m_stream->store.agreedSize(); }

std::optional<StreamPointer> PipeWireFeed::pointer() const { return m_stream->store.pointer(); }

}  // namespace pixvane
