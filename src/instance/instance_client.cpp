#include "instance/instance_client.h"

#include "cli/command_line.h"
#include "common/error_text.h"
#include "common/whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pixvane {

namespace {

constexpr int kSendMilliseconds = 2000;
constexpr int kBusyWaitMilliseconds = 10000;
constexpr int kBusyRetryMilliseconds = 20;

// A folder of this user only: a real folder (not a link), owned by the user.
// Closed to others unless `mayClose` allows closing it (only a folder we
// made under our own name is changed).
bool isPrivateFolder(const std::string& path, bool mayClose) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        return false;
    }
    if ((status.st_mode & 077) == 0) {
        return true;
    }
    return mayClose && ::chmod(path.c_str(), 0700) == 0;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

bool fillSocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string instanceSocketPath() {
    // One instance per desktop session: a Wayland session by its Wayland
    // display (XWayland's DISPLAY belongs to it), an X session by DISPLAY.
    std::string display = environment("WAYLAND_DISPLAY");
    if (display.empty()) {
        display = environment("DISPLAY");
    }
    for (char& c : display) {
        if (c == '/') {
            c = '_';
        }
    }
    const std::string name = "pixvane-" + display;
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && isPrivateFolder(runtime, false)) {
        return runtime + "/" + name;
    }
    // Without a runtime folder: one of our own in the shared temporary
    // folder. Made 0700 by mkdir itself; one found there must be ours and
    // not a link, or another user could have made it to read our socket.
    std::string temporary = environment("TMPDIR");
    while (temporary.size() > 1 && temporary.back() == '/') {
        temporary.pop_back();
    }
    if (temporary.empty()) {
        temporary = "/tmp";
    }
    const std::string folder = temporary + "/pixvane-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    if (!isPrivateFolder(folder, true)) {
        return {};
    }
    return folder + "/" + name;
}

bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

InstanceReach reachInstance(const std::string& path, int& fd) {
    fd = -1;
    sockaddr_un address{};
    if (!fillSocketAddress(path, address)) {
        return InstanceReach::Absent;
    }
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isOpen()) {
        return InstanceReach::Absent;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        switch (errno) {
            case ECONNREFUSED:
                return InstanceReach::Stale;
            case EAGAIN:
                return InstanceReach::Busy;
            default:
                return InstanceReach::Absent;
        }
    }
    // Asked only if it is one of ours: another user listening there must
    // learn nothing from us.
    if (!peerIsThisUser(socket.get())) {
        return InstanceReach::Stale;
    }
    fd = socket.release();
    return InstanceReach::Reached;
}

bool sendAllBytes(int fd, const std::string& bytes, int milliseconds) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, milliseconds) != 1) {
            return false;
        }
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

InstanceAnswer failedAnswer(const char* why) { return InstanceAnswer{kExitFailed, {}, why}; }

int printAnswer(const InstanceAnswer& answer) {
    if (!answer.error.empty()) {
        std::fputs("pixvane: ", stderr);
        std::fwrite(answer.error.data(), 1, answer.error.size(), stderr);
    }
    if (answer.output.empty()) {
        return answer.exitCode;
    }
    errno = 0;
    const bool written =
        std::fwrite(answer.output.data(), 1, answer.output.size(), stdout) == answer.output.size() &&
        std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (written) {
        return answer.exitCode;
    }
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "pixvane: 无法写到标准输出：%s\n", systemErrorText(error).c_str());
    return kExitFailed;
}

std::optional<InstanceAnswer> askInstance(const std::string& path, const InstanceRequest& request) {
    int raw = -1;
    InstanceReach reach = reachInstance(path, raw);
    // A full queue of connections is a burst of commands (a script, a held
    // key): this one waits its turn for a while instead of giving up.
    for (int waited = 0; reach == InstanceReach::Busy && waited < kBusyWaitMilliseconds;
         waited += kBusyRetryMilliseconds) {
        ::poll(nullptr, 0, kBusyRetryMilliseconds);
        reach = reachInstance(path, raw);
    }
    switch (reach) {
        case InstanceReach::Absent:
        case InstanceReach::Stale:
            return std::nullopt;
        case InstanceReach::Busy:
            return failedAnswer("正在运行的 Pixvane 太忙，没有接受命令。\n");
        case InstanceReach::Reached:
            break;
    }
    const FileDescriptor fd(raw);
    if (!sendAllBytes(fd.get(), encodeRequest(request), kSendMilliseconds)) {
        return failedAnswer("正在运行的 Pixvane 没有接受命令。\n");
    }
    // As long as the command takes: a region is selected at the user's pace.
    FrameReader reader(MessageKind::Answer, kMostAnswerBytes);
    std::string buffer(std::size_t{64} * 1024, '\0');
    for (;;) {
        pollfd readable{fd.get(), POLLIN, 0};
        if (::poll(&readable, 1, -1) < 0 && errno != EINTR) {
            break;
        }
        const ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        const FrameReader::State state =
            reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (state == FrameReader::State::NeedMore) {
            continue;
        }
        InstanceAnswer answer;
        if (state == FrameReader::State::Complete && decodeAnswer(reader.payload(), answer)) {
            return answer;
        }
        return failedAnswer("正在运行的 Pixvane 的回答无法理解（版本不同？）。\n");
    }
    return failedAnswer("正在运行的 Pixvane 没有回答就断开了。\n");
}

}  // namespace pixvane
