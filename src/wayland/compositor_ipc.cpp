/*
 * Asks sway or Hyprland, through their own Unix IPC sockets, for the focused window's outer
 * rectangle, and lets callers send sway commands and find a program's window in sway's tree. A
 * private UnixSocket connects with two-second send and receive time-outs. It writes everything and
 * reads either an exact count or up to the end. askSway frames one request with sway's "i3-ipc"
 * header, then reads the reply's header and exactly the length it names. The JSON readers walk
 * sway's tree depth-first through "nodes" and then "floating_nodes". sessionDesktop chooses
 * between the two desktops; any other desktop gets nothing.
 */
#include "wayland/compositor_ipc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace pixvane {

namespace {

// A connected Unix socket, closed when it goes.
class UnixSocket {
  public:
    // On any failure m_fd stays or goes back to -1, so isOpen is the only check a caller makes: an
    // empty path, one too long for sun_path, a socket that cannot be made, or a connect that
    // fails.
    explicit UnixSocket(const QString& path) {
        const QByteArray name = path.toLocal8Bit();
        sockaddr_un address{};
        // ">=" keeps one byte free for the terminating zero, which the zero-initialised address
        // already holds. With Linux's 108-byte sun_path, a 107-byte name fits and a 108-byte one
        // is refused.
        if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path)) {
            return;
        }
        // SOCK_CLOEXEC keeps the descriptor out of programs this process starts.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            return;
        }
        // An answer that never comes must not hold up a capture for long.
        const timeval limit{2, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~UnixSocket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // send may take only part of the bytes, so it loops until all are gone. MSG_NOSIGNAL turns a
    // closed peer into an error instead of a SIGPIPE. EINTR is retried; a time-out, an error or
    // zero bytes sent gives false.
    bool write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::send(m_fd, bytes.constData() + done,
                                           static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            done += written;
        }
        return true;
    }
    // Exactly `count` bytes, or up to the end when `count` is negative.
    std::optional<QByteArray> read(qsizetype count) {
        QByteArray bytes;
        std::array<char, 65536> buffer{};
        // Each read asks for at most 64 KiB and never for more than is still wanted, so no byte
        // past `count` is taken from the socket. For count 14, one read of up to 14 bytes is made,
        // and more reads follow if fewer come.
        while (count < 0 || bytes.size() < count) {
            const std::size_t wanted =
                count < 0 ? buffer.size()
                          : std::min(buffer.size(), static_cast<std::size_t>(count - bytes.size()));
            // When SO_RCVTIMEO runs out, read returns -1 and the whole read gives none.
            const ssize_t got = ::read(m_fd, buffer.data(), wanted);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return std::nullopt;
            }
            // End of stream: with a fixed count still short this is a failure, while count -1
            // returns what came.
            if (got == 0) {
                return count < 0 ? std::optional<QByteArray>(bytes) : std::nullopt;
            }
            bytes.append(buffer.data(), got);
        }
        return bytes;
    }

  private:
    int m_fd = -1;
};

}  // namespace

// None when SWAYSOCK is unset or unreachable, when writing fails, or when the reply is short,
// lacks the magic or claims too much.
std::optional<QByteArray> askSway(SwayMessage type, const QByteArray& payload,
                                  const QProcessEnvironment& environment) {
    UnixSocket socket(environment.value(QStringLiteral("SWAYSOCK")));
    if (!socket.isOpen()) {
        return std::nullopt;
    }
    // "i3-ipc", the payload's length and the message's type in the
    // machine's byte order, then the payload; the answer alike.
    const QByteArray magic("i3-ipc");
    QByteArray request = magic;
    // Six bytes of magic plus two 32-bit words make a 14-byte header. For GetTree with no payload:
    // "i3-ipc", 0, 4.
    const std::array<std::uint32_t, 2> header{static_cast<std::uint32_t>(payload.size()),
                                              static_cast<std::uint32_t>(type)};
    request.append(reinterpret_cast<const char*>(header.data()), sizeof(header));
    request.append(payload);
    if (!socket.write(request)) {
        return std::nullopt;
    }
    // The reply's header has the same 14-byte shape; its type word is read but not checked.
    const std::optional<QByteArray> replyHeader = socket.read(magic.size() + 8);
    if (!replyHeader || !replyHeader->startsWith(magic)) {
        return std::nullopt;
    }
    std::uint32_t length = 0;
    std::memcpy(&length, replyHeader->constData() + magic.size(), sizeof(length));
    // 64 MiB; a larger claimed length is refused before read would grow a buffer toward it.
    constexpr std::uint32_t kLargestTree = 64U << 20U;
    if (length > kLargestTree) {
        return std::nullopt;
    }
    // Exactly `length` bytes; a length of 0 gives an empty array.
    return socket.read(static_cast<qsizetype>(length));
}

bool runSwayCommand(const QString& command, const QProcessEnvironment& environment) {
    const std::optional<QByteArray> reply = askSway(SwayMessage::RunCommand, command.toUtf8(), environment);
    if (!reply) {
        return false;
    }
    // A reply that is not a JSON array reads as an empty array and so gives false, as does any
    // result object whose "success" is missing or false.
    const QJsonArray results = QJsonDocument::fromJson(*reply).array();
    return !results.isEmpty() && std::all_of(results.begin(), results.end(), [](const QJsonValue& result) {
        return result.toObject().value(QLatin1String("success")).toBool();
    });
}

namespace {

// The socket's path, or empty when the signature is unset, holds a '/' (which could lead the path
// out of the hypr folder), or no candidate file exists.
QString hyprlandSocket(const QProcessEnvironment& environment) {
    const QString signature = environment.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE"));
    if (signature.isEmpty() || signature.contains(QLatin1Char('/'))) {
        return {};
    }
    // Newer releases keep it in the runtime folder, older ones in /tmp.
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // The runtime folder is tried before /tmp, and the first path that exists wins. F_OK tests
    // only existence, not whether a connect would succeed.
    for (const QString& folder : {runtime + QStringLiteral("/hypr/"), QStringLiteral("/tmp/hypr/")}) {
        QString path = folder + signature + QStringLiteral("/.socket.sock");
        if (::access(path.toLocal8Bit().constData(), F_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Only these two node types can be a window; outputs and workspaces never match.
bool holdsView(const QString& type) {
    return type == QLatin1String("con") || type == QLatin1String("floating_con");
}

// A container's outer rectangle in the layout: its rectangle holds the
// borders, and the title bar is just above it.
QRect outerRectangle(const QJsonObject& node) {
    // Example: rect y 100 and height 400 with deco_rect height 24 gives y 76 and height 424. A
    // negative title-bar height counts as 0.
    const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
    const int titleBar =
        node.value(QLatin1String("deco_rect")).toObject().value(QLatin1String("height")).toInt();
    return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                 rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt())
        .adjusted(0, -std::max(titleBar, 0), 0, 0);
}

// Returns on the first focused con or floating_con. When that node has no pid and a null app_id,
// or an empty rectangle, the result is none and its children are not searched.
std::optional<QRect> focusedIn(const QJsonObject& node) {
    if (node.value(QLatin1String("focused")).toBool() &&
        holdsView(node.value(QLatin1String("type")).toString())) {
        const QRect outer = outerRectangle(node);
        // A focused split holding several windows is no one window.
        const bool holdsWindow =
            node.contains(QLatin1String("pid")) || !node.value(QLatin1String("app_id")).isNull();
        return holdsWindow && !outer.isEmpty() ? std::optional<QRect>(outer) : std::nullopt;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            if (std::optional<QRect> found = focusedIn(child.toObject())) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// A match needs a view type, the same pid and exactly the same name. The first match in
// depth-first order is returned.
std::optional<SwayWindow> findIn(const QJsonObject& node, qint64 pid, const QString& title, bool shown) {
    const QString type = node.value(QLatin1String("type")).toString();
    if (holdsView(type) && node.value(QLatin1String("pid")).toInteger() == pid &&
        node.value(QLatin1String("name")).toString() == title) {
        return SwayWindow{node.value(QLatin1String("id")).toInteger(), type == QLatin1String("floating_con"),
                          shown, outerRectangle(node).topLeft()};
    }
    // Only output nodes carry current_workspace. The root starts with shown false, so only a
    // workspace named as its output's current one, and everything below it, is shown.
    const QString current = node.value(QLatin1String("current_workspace")).toString();
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue value : node.value(QLatin1String(children)).toArray()) {
            const QJsonObject child = value.toObject();
            // A workspace is shown when its output shows it; what it holds
            // is shown with it.
            const bool childShown =
                type == QLatin1String("output")
                    ? child.value(QLatin1String("name")).toString() == current && !current.isEmpty()
                    : shown;
            if (std::optional<SwayWindow> found = findIn(child, pid, title, childShown)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Text that is not a JSON object gives none.
std::optional<QRect> focusedWindowInSwayTree(const QByteArray& json) {
    const QJsonDocument tree = QJsonDocument::fromJson(json);
    return tree.isObject() ? focusedIn(tree.object()) : std::nullopt;
}

std::optional<SwayWindow> findSwayWindow(const QByteArray& tree, qint64 pid, const QString& title) {
    const QJsonDocument document = QJsonDocument::fromJson(tree);
    return document.isObject() ? findIn(document.object(), pid, title, false) : std::nullopt;
}

// Reads "at" and "size" as [x, y] and [width, height]. A non-number reads as 0, so a rectangle
// without width or height gives none.
std::optional<QRect> activeWindowOfHyprland(const QByteArray& json) {
    const QJsonDocument reply = QJsonDocument::fromJson(json);
    if (!reply.isObject()) {
        return std::nullopt;  // "no active window" is said as plain text
    }
    const QJsonArray at = reply.object().value(QLatin1String("at")).toArray();
    const QJsonArray size = reply.object().value(QLatin1String("size")).toArray();
    if (at.size() != 2 || size.size() != 2) {
        return std::nullopt;
    }
    const QRect outer(at[0].toInt(), at[1].toInt(), size[0].toInt(), size[1].toInt());
    return outer.isEmpty() ? std::nullopt : std::optional<QRect>(outer);
}

// Checks only the environment and that the socket file exists; nothing is sent.
bool desktopNamesFocusedWindow(const QProcessEnvironment& environment) {
    switch (sessionDesktop(environment)) {
        case SessionDesktop::Sway:
            return !environment.value(QStringLiteral("SWAYSOCK")).isEmpty();
        case SessionDesktop::Hyprland:
            return !hyprlandSocket(environment).isEmpty();
        default:
            return false;
    }
}

std::optional<QRect> focusedWindowOfDesktop(const QProcessEnvironment& environment) {
    switch (sessionDesktop(environment)) {
        case SessionDesktop::Sway: {
            const std::optional<QByteArray> tree = askSway(SwayMessage::GetTree, {}, environment);
            return tree ? focusedWindowInSwayTree(*tree) : std::nullopt;
        }
        case SessionDesktop::Hyprland: {
            UnixSocket socket(hyprlandSocket(environment));
            // Hyprland takes the bare command with no header and closes the connection after
            // answering, so the reply is read to the end.
            if (!socket.isOpen() || !socket.write(QByteArrayLiteral("j/activewindow"))) {
                return std::nullopt;
            }
            const std::optional<QByteArray> reply = socket.read(-1);
            return reply ? activeWindowOfHyprland(*reply) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace pixvane
