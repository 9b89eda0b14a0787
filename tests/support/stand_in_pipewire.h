#pragma once

// A stand-in desktop's side of PipeWire: a private daemon, and a video
// stream of the test's own sending pictures of a known pattern with the
// damage and pointer a desktop sends beside them.
#include "support/helper_process.h"

#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pixvane {

// A daemon of the test's own: its socket in a folder of its own, which this
// process's PipeWire clients are pointed at while it runs.
class PrivatePipeWire {
  public:
    PrivatePipeWire() {
        // If the config cannot be written, nothing is started and isReady() stays false.
        QFile config(m_dir.filePath(QStringLiteral("daemon.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            return;
        }
        // Only what streams of two clients need to meet: no devices, no
        // session manager (the test links the streams itself).
        config.write(
            "context.properties = { core.daemon = true core.name = pipewire-0 }\n"
            "context.spa-libs = { support.* = support/libspa-support }\n"
            "context.modules = [\n"
            "  { name = libpipewire-module-protocol-native }\n"
            "  { name = libpipewire-module-access }\n"
            "  { name = libpipewire-module-client-node }\n"
            "  { name = libpipewire-module-adapter }\n"
            "  { name = libpipewire-module-link-factory }\n"
            "]\n");
        config.close();
        const QByteArray folder = QFile::encodeName(m_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The daemon makes its socket "pipewire-0" (core.name) in this folder, which is where
        // connectToDaemon looks for it.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), m_dir.path());
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithTheTest(m_daemon);
        m_daemon.start(QStringLiteral("pipewire"), {QStringLiteral("-c"), config.fileName()});
        // The daemon got its environment through setProcessEnvironment, so this process's own
        // variables change only now; PIPEWIRE_REMOTE is unset so that no remote name left over
        // from outside overrides the folder.
        setEnvironment("XDG_RUNTIME_DIR", folder);
        setEnvironment("PIPEWIRE_RUNTIME_DIR", folder);
        setEnvironment("PIPEWIRE_REMOTE", std::nullopt);
        // Up to 200 probes 50 ms apart, about 10 s; stops early once a connection succeeds or the
        // daemon has exited. A probe's socket is closed straight away.
        for (int i = 0; i < 200 && m_daemon.state() != QProcess::NotRunning && !m_ready; ++i) {
            const int probe = connectToDaemon();
            m_ready = probe >= 0;
            if (m_ready) {
                ::close(probe);
            } else {
                QThread::msleep(50);
            }
        }
    }
    ~PrivatePipeWire() {
        // The daemon is stopped before the environment is restored; each saved name goes back to
        // its earlier value, or is unset if it had none.
        stop();
        for (const auto& [name, value] : m_savedEnvironment) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    bool isReady() const { return m_ready; }
    void stop() {
        // Kill, then wait at most 5000 ms for the process to end.
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    // A connection of its own, as the desktop portal hands one over.
    int connectToDaemon() const {
        // The address is zeroed and the path copied with one byte to spare, so sun_path stays
        // terminated even when the path is cut short. The caller owns the returned descriptor; -1
        // means no connection.
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("pipewire-0")));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            return fd;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }

  private:
    // Kept until the daemon goes, then put back as it was.
    void setEnvironment(const char* name, const std::optional<QByteArray>& value) {
        // The earlier value, or its absence, is recorded before it is overwritten, for the
        // destructor.
        m_savedEnvironment.emplace_back(
            name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    bool m_ready = false;
    // Each name with the value it had before, nullopt when it was unset.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_savedEnvironment;
};

// A picture as the feed hands it out: 0xffRRGGBB, row after row.
struct Picture {
    QSize size;
    std::vector<std::uint32_t> pixels;

    // Rows of size.width() pixels: in a 61-wide picture, (1, 2) is index 2 * 61 + 1 = 123.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * size.width() + x]; }
};

// Every pixel differs from the same one of another seed's picture, red from
// blue, and each from its neighbours.
inline Picture pattern(QSize size, int seed) {
    // Each channel wraps at 256. With seed 0, pixel (1, 2) gives r = 5, g = 14, b = 2 + 128 = 130,
    // so 0xff050e82.
    Picture p{size, {}};
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const std::uint32_t r = (x * 5 + seed) & 0xff;
            const std::uint32_t g = (y * 7 + seed * 3) & 0xff;
            const std::uint32_t b = (x * y + seed * 11 + 128) & 0xff;
            p.pixels.push_back(0xff000000u | r << 16 | g << 8 | b);
        }
    }
    return p;
}

struct ProducerOptions {
    spa_video_format format = SPA_VIDEO_FORMAT_BGRx;
    QSize size{61, 37};
    // fill writes 0x5a into these bytes.
    int rowPadding = 0;  // bytes after each row's pixels
    bool damage = true;
    // The GPU's layout of the pixels, which a desktop offers with DMA-BUFs.
    std::optional<std::uint64_t> modifier{};
    // Buffers the desktop makes itself and calls DMA-BUFs, as a GPU's are;
    // here plain shared memory.
    bool dmaBuf = false;
};

// What goes with one picture.
struct Sent {
    std::vector<QRect> damage;
    QPoint pointer{-1, -1};  // none when negative
    bool corrupted = false;
    // How far the picture's number is from the last one's: more than one
    // when pictures were lost on the way.
    int sequenceStep = 1;
    // A buffer that lies about its picture.
    std::optional<std::uint32_t> chunkSize{};
    std::optional<std::int32_t> chunkStride{};
};

// Written as the hotspot of every cursor meta that carries a pointer.
inline constexpr QPoint kHotspot{2, 3};

// The desktop's side: a driving video stream that sends a picture whenever
// the test says, in the desktop's pixel layout and buffers of shared memory.
class Producer {
  public:
    explicit Producer(ProducerOptions options) : m_options(options) {
        // pw_init runs once per process, the first time a Producer is made.
        static const bool ready = [] {
            pw_init(nullptr, nullptr);
            return true;
        }();
        (void)ready;
        m_loop = pw_thread_loop_new("test-desktop", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        m_core = pw_context_connect(m_context, nullptr, 0);
        // Without a daemon the constructor stops here: no stream is made and nodeId() stays empty.
        if (m_core == nullptr) {
            return;
        }
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            // Remembers the id of the node whose media class is Stream/Input/Video, the feed's
            // stream, and wakes a waitFor; if more than one is announced, the last one wins.
            e.global = [](void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                          const spa_dict* props) {
                auto* self = static_cast<Producer*>(data);
                const char* mediaClass =
                    props != nullptr ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr;
                if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0 && mediaClass != nullptr &&
                    std::strcmp(mediaClass, "Stream/Input/Video") == 0) {
                    self->m_consumer = id;
                    pw_thread_loop_signal(self->m_loop, false);
                }
            };
            return e;
        }();
        m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(m_registry, &m_registryListener, &registryEvents, this);

        static const pw_stream_events streamEvents = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char*) {
                auto* self = static_cast<Producer*>(data);
                // Recorded on the loop's thread; waitFor reads it under the loop lock.
                self->m_state = state;
                pw_thread_loop_signal(self->m_loop, false);
            };
            e.add_buffer = [](void* data, pw_buffer* buffer) {
                static_cast<Producer*>(data)->makeMemory(*buffer);
            };
            // Undoes makeMemory only: just buffers it marked as DmaBuf are unmapped and closed.
            e.remove_buffer = [](void*, pw_buffer* buffer) {
                spa_data& d = buffer->buffer->datas[0];
                if (d.type == SPA_DATA_DmaBuf) {
                    ::munmap(d.data, d.maxsize);
                    ::close(static_cast<int>(d.fd));
                }
            };
            e.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
                // Once a format is agreed, the buffers and metas are declared.
                if (id == SPA_PARAM_Format && param != nullptr) {
                    static_cast<Producer*>(data)->agreeBuffers();
                }
            };
            return e;
        }();
        m_stream = pw_stream_new(m_core, "test-desktop",
                                 pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
        pw_stream_add_listener(m_stream, &m_streamListener, &streamEvents, this);
        // Holds the single EnumFormat pod offered: the options' format and size, plus the modifier
        // when one is set.
        std::uint8_t storage[1024];
        spa_pod_builder b{};
        spa_pod_builder_init(&b, storage, sizeof(storage));
        spa_video_info_raw info{};
        info.format = m_options.format;
        info.size = spa_rectangle{static_cast<std::uint32_t>(m_options.size.width()),
                                  static_cast<std::uint32_t>(m_options.size.height())};
        if (m_options.modifier) {
            info.flags = SPA_VIDEO_FLAG_MODIFIER;
            info.modifier = *m_options.modifier;
        }
        const spa_pod* params[] = {spa_format_video_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        // As driver, this stream paces the graph, so a picture goes out only when send() triggers
        // it; with dmaBuf the stream leaves the buffers' memory to add_buffer.
        pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS |
                                                       (m_options.dmaBuf ? PW_STREAM_FLAG_ALLOC_BUFFERS : 0)),
                          params, 1);
        pw_thread_loop_start(m_loop);
        // The node id is taken only if the stream reaches the paused state within the wait.
        m_nodeId = waitFor([this] { return m_state == PW_STREAM_STATE_PAUSED; })
                       ? std::optional(pw_stream_get_node_id(m_stream))
                       : std::nullopt;
    }
    ~Producer() {
        // The loop's thread stops first so that no callback runs while the objects below are
        // destroyed.
        pw_thread_loop_stop(m_loop);
        if (m_link != nullptr) {
            pw_proxy_destroy(m_link);
        }
        if (m_stream != nullptr) {
            spa_hook_remove(&m_streamListener);
            pw_stream_destroy(m_stream);
        }
        if (m_registry != nullptr) {
            spa_hook_remove(&m_registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_registry));
        }
        if (m_core != nullptr) {
            pw_core_disconnect(m_core);
        }
        pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
    }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // Once it is ready to send; the node the feed is pointed at.
    std::optional<std::uint32_t> nodeId() const { return m_nodeId; }

    // Links the feed's stream to this one, as a session manager would.
    bool linkToFeed() {
        // Needs nodeId() to hold a value. Waits until the registry has reported the feed's input
        // stream.
        if (!waitFor([this] { return m_consumer.has_value(); })) {
            return false;
        }
        // Core objects are used under the loop lock, since the loop's thread uses them too.
        pw_thread_loop_lock(m_loop);
        const std::string output = std::to_string(*m_nodeId);
        const std::string input = std::to_string(*m_consumer);
        const spa_dict_item items[] = {{"link.output.node", output.c_str()},
                                       {"link.input.node", input.c_str()}};
        const spa_dict props = SPA_DICT_INIT_ARRAY(items);
        m_link = static_cast<pw_proxy*>(pw_core_create_object(m_core, "link-factory", PW_TYPE_INTERFACE_Link,
                                                              PW_VERSION_LINK, &props, 0));
        pw_thread_loop_unlock(m_loop);
        // True once the link has brought this stream to streaming.
        return waitFor([this] { return m_state == PW_STREAM_STATE_STREAMING; });
    }

    bool send(const Picture& picture, const Sent& sent) {
        bool sentIt = false;
        // Advanced even if no buffer comes: after sequences 1 and 2, a step of 3 puts 5 in the
        // next header.
        m_sequence += sent.sequenceStep;
        waitFor([&] {
            // A buffer is free only when the consumer has handed one back; waitFor retries until
            // one is dequeued or the wait runs out, and send then returns false.
            pw_buffer* buffer = pw_stream_dequeue_buffer(m_stream);
            if (buffer != nullptr) {
                fill(*buffer->buffer, picture, sent);
                pw_stream_queue_buffer(m_stream, buffer);
                pw_stream_trigger_process(m_stream);
                sentIt = true;
            }
            return sentIt;
        });
        return sentIt;
    }

  private:
    // Bytes per row: 61 pixels give 61 * 4 = 244, or 256 with a rowPadding of 12.
    int stride() const { return m_options.size.width() * 4 + m_options.rowPadding; }

    void makeMemory(pw_buffer& buffer) const {
        if (!m_options.dmaBuf) {
            return;
        }
        spa_data& d = buffer.buffer->datas[0];
        // One whole picture: 244 * 37 = 9028 bytes with the default options.
        const auto size = static_cast<std::uint32_t>(stride() * m_options.size.height());
        const int fd = ::memfd_create("test-desktop", MFD_CLOEXEC);
        // On failure the buffer's data is left as the stream gave it.
        if (fd < 0 || ::ftruncate(fd, size) < 0) {
            return;
        }
        d.type = SPA_DATA_DmaBuf;
        d.flags = SPA_DATA_FLAG_READWRITE;
        d.fd = fd;
        d.mapoffset = 0;
        d.maxsize = size;
        d.data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }

    void agreeBuffers() {
        std::uint8_t storage[1024];
        spa_pod_builder b{};
        spa_pod_builder_init(&b, storage, sizeof(storage));
        // Four buffers preferred within 2 to 16, one block each of a whole picture; header and
        // cursor metas always, a damage meta of 4 regions (1 to 16) only with options.damage.
        std::vector<const spa_pod*> params{static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride() * m_options.size.height()), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(stride())))};
        params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header)))));
        params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_cursor)))));
        if (m_options.damage) {
            params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
                SPA_POD_CHOICE_RANGE_Int(sizeof(spa_meta_region) * 4, sizeof(spa_meta_region),
                                         sizeof(spa_meta_region) * 16))));
        }
        pw_stream_update_params(m_stream, params.data(), params.size());
    }

    void fill(spa_buffer& buffer, const Picture& picture, const Sent& sent) const {
        const bool bgr =
            m_options.format == SPA_VIDEO_FORMAT_BGRx || m_options.format == SPA_VIDEO_FORMAT_BGRA;
        // What the desktop leaves in the fourth byte is no colour of ours.
        const bool alpha =
            m_options.format == SPA_VIDEO_FORMAT_BGRA || m_options.format == SPA_VIDEO_FORMAT_RGBA;
        spa_data& data = buffer.datas[0];
        auto* row = static_cast<std::uint8_t*>(data.data);
        // Each pixel is split into r, g, b and written in the stream's byte order: 0xff050e82 in
        // BGRx becomes the bytes 82 0e 05 00.
        for (int y = 0; y < picture.size.height(); ++y, row += stride()) {
            for (int x = 0; x < picture.size.width(); ++x) {
                const std::uint32_t p = picture.at(x, y);
                const std::uint8_t r = p >> 16;
                const std::uint8_t g = p >> 8;
                const std::uint8_t b = p;
                std::uint8_t* out = row + x * std::size_t{4};
                out[0] = bgr ? b : r;
                out[1] = g;
                out[2] = bgr ? r : b;
                out[3] = alpha ? 0x80 : 0x00;
            }
            std::memset(row + picture.size.width() * std::size_t{4}, 0x5a, m_options.rowPadding);
        }
        data.chunk->offset = 0;
        // The Sent overrides, when given, replace the true size and stride.
        data.chunk->size = sent.chunkSize.value_or(stride() * picture.size.height());
        data.chunk->stride = sent.chunkStride.value_or(stride());
        data.chunk->flags = sent.corrupted ? SPA_CHUNK_FLAG_CORRUPTED : SPA_CHUNK_FLAG_NONE;
        if (auto* header = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
            *header = spa_meta_header{};
            header->seq = m_sequence;
        }
        if (const spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_VideoDamage)) {
            auto* region = static_cast<spa_meta_region*>(spa_meta_first(meta));
            const auto* end = static_cast<spa_meta_region*>(spa_meta_end(meta));
            // Regions are copied while there is room, extra rectangles are dropped, and when fewer
            // than the room were written a zeroed region marks the list's end.
            for (const QRect& r : sent.damage) {
                if (region >= end) {
                    break;
                }
                region->region = spa_region{spa_point{r.x(), r.y()},
                                            spa_rectangle{static_cast<std::uint32_t>(r.width()),
                                                          static_cast<std::uint32_t>(r.height())}};
                ++region;
            }
            if (region < end) {
                region->region = spa_region{};
            }
        }
        if (auto* cursor = static_cast<spa_meta_cursor*>(
                spa_buffer_find_meta_data(&buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
            *cursor = spa_meta_cursor{};
            if (sent.pointer.x() >= 0) {
                cursor->id = 1;
                cursor->position = spa_point{sent.pointer.x(), sent.pointer.y()};
                cursor->hotspot = spa_point{kHotspot.x(), kHotspot.y()};
            }
        }
    }

    // Runs `done` on the stream's thread until it holds, for up to 10 s.
    bool waitFor(const std::function<bool()>& done) {
        // `done` runs with the loop lock held, so no callback runs during it; it is checked at
        // most 11 times.
        pw_thread_loop_lock(m_loop);
        bool held = done();
        for (int i = 0; i < 10 && !held; ++i) {
            // Waits up to 1 s; a callback's pw_thread_loop_signal ends the wait early.
            pw_thread_loop_timed_wait(m_loop, 1);
            held = done();
        }
        pw_thread_loop_unlock(m_loop);
        return held;
    }

    ProducerOptions m_options;
    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_registry* m_registry = nullptr;
    pw_stream* m_stream = nullptr;
    pw_proxy* m_link = nullptr;
    spa_hook m_registryListener{};
    spa_hook m_streamListener{};
    pw_stream_state m_state = PW_STREAM_STATE_UNCONNECTED;
    std::optional<std::uint32_t> m_nodeId;
    // The feed's input node, set by the registry listener.
    std::optional<std::uint32_t> m_consumer;
    // The header sequence of the last picture sent.
    std::uint64_t m_sequence = 0;
};

}  // namespace pixvane
