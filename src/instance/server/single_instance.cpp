#include "instance/server/single_instance.h"

#include "common/error_text.h"
#include "common/whole_file.h"
#include "instance/instance_client.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace pixvane {

namespace {

constexpr int kAnswerMilliseconds = 2000;
constexpr int kBacklog = 64;
// Accepted in one go before the event loop gets its turn again.
constexpr int kAcceptsPerWakeUp = 256;

using Clock = std::chrono::steady_clock;

constexpr char kTooBusyToComeForward[] = "pixvane: Pixvane 已经在运行，但它正忙，没能来到前面。\n";

}  // namespace

// A connection: first waiting for its request, then, for a command, for
// the answer to be carried out and written.
struct SingleInstance::Peer {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    FrameReader reader{MessageKind::Request, kMostRequestBytes};
    Clock::time_point since;
    std::string outgoing;  // the answer, while it is written
    std::size_t sent = 0;
};

// The listening socket and the connections.
struct SingleInstance::Server {
    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() {
        for (const Peer& peer : peers) {
            ::close(peer.fd);
        }
        for (const auto& [id, peer] : commands) {
            ::close(peer.fd);
        }
        for (const int fd : {listening, spare}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    int listening = -1;
    std::unique_ptr<QSocketNotifier> acceptor;
    // Kept open to be given up when the process has run out of descriptors,
    // so that the connection that could not be accepted can be taken and
    // closed instead of waking us for ever.
    int spare = -1;
    ino_t socketFile = 0;                    // the socket file bound, told apart from a later one
    std::deque<Peer> peers;                  // waiting for their request
    std::map<std::uint64_t, Peer> commands;  // being carried out, or answered
    std::uint64_t nextCommand = 1;
    QTimer sweep;
};

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), m_path(socketPath) {}

SingleInstance::~SingleInstance() {
    if (m_server) {
        // Our own socket file goes with us; a later start then finds no one
        // instead of a dead socket. Only ours: the same file we bound.
        struct stat status {};
        if (::lstat(QFile::encodeName(m_path).constData(), &status) == 0 && S_ISSOCK(status.st_mode) &&
            status.st_ino == m_server->socketFile) {
            ::unlink(QFile::encodeName(m_path).constData());
        }
    }
}

QString SingleInstance::keyForThisDisplay() {
    return QFile::decodeName(QByteArray::fromStdString(instanceSocketPath()));
}

int SingleInstance::waitingPeers() const { return m_server ? static_cast<int>(m_server->peers.size()) : 0; }

int SingleInstance::pendingCommands() const {
    return m_server ? static_cast<int>(m_server->commands.size()) : 0;
}

std::optional<InstanceAnswer> SingleInstance::ask(const InstanceRequest& request) const {
    return askInstance(QFile::encodeName(m_path).toStdString(), request);
}

bool SingleInstance::listen() {
    sockaddr_un address{};
    if (!fillSocketAddress(QFile::encodeName(m_path).toStdString(), address)) {
        return false;
    }
    auto server = std::make_unique<Server>();
    server->listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (server->listening < 0 ||
        ::bind(server->listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    ::chmod(address.sun_path, 0600);
    struct stat bound {};
    if (::lstat(address.sun_path, &bound) == 0) {
        server->socketFile = bound.st_ino;
    }
    if (::listen(server->listening, kBacklog) != 0) {
        ::unlink(address.sun_path);
        return false;
    }
    server->spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    server->acceptor = std::make_unique<QSocketNotifier>(server->listening, QSocketNotifier::Read);
    server->sweep.setInterval(kPeerMilliseconds / 4);
    m_server = std::move(server);
    connect(&m_server->sweep, &QTimer::timeout, this, &SingleInstance::sweepPeers);
    connect(m_server->acceptor.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptPeers);
    return true;
}

void SingleInstance::sweepPeers() {
    Server& s = *m_server;
    const auto now = Clock::now();
    for (auto peer = s.peers.begin(); peer != s.peers.end();) {
        if (now - peer->since >= std::chrono::milliseconds(kPeerMilliseconds)) {
            ::close(peer->fd);
            peer = s.peers.erase(peer);
        } else {
            ++peer;
        }
    }
    // A caller that does not read its answer is not waited for.
    for (auto command = s.commands.begin(); command != s.commands.end();) {
        Peer& peer = command->second;
        if (!peer.outgoing.empty() &&
            now - peer.since >= std::chrono::milliseconds(kAnswerWriteMilliseconds)) {
            ::close(peer.fd);
            command = s.commands.erase(command);
        } else {
            ++command;
        }
    }
    const bool writing = std::any_of(s.commands.begin(), s.commands.end(),
                                     [](const auto& entry) { return !entry.second.outgoing.empty(); });
    if (s.peers.empty() && !writing) {
        s.sweep.stop();
    }
}

bool SingleInstance::readRequest(Peer& peer) {
    Server& s = *m_server;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            return errno != EAGAIN && errno != EINTR;
        }
        switch (peer.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            case FrameReader::State::NeedMore:
                continue;
            case FrameReader::State::Invalid:
            case FrameReader::State::TooLarge:
                return true;  // not one of our programs: dropped without a word
            case FrameReader::State::OtherVersion:
                // A newer or older Pixvane: told, never guessed at.
                (void)sendAllBytes(
                    peer.fd,
                    encodeAnswer(failedAnswer("正在运行的 Pixvane 是另一个版本，不认识这个命令。\n")),
                    kAnswerMilliseconds);
                return true;
            case FrameReader::State::Complete:
                break;
        }
        InstanceRequest request;
        if (!decodeRequest(peer.reader.payload(), request)) {
            return true;
        }
        if (request.words.empty()) {
            // A plain start: nothing to carry out, nothing to answer.
            (void)sendAllBytes(peer.fd, encodeAnswer(InstanceAnswer{}), kAnswerMilliseconds);
            emit activationRequested();
            return true;
        }
        if (static_cast<int>(s.commands.size()) >= kMostPendingCommands) {
            (void)sendAllBytes(peer.fd,
                               encodeAnswer(failedAnswer("正在运行的 Pixvane 太忙，没有接受命令。\n")),
                               kAnswerMilliseconds);
            return true;
        }
        const std::uint64_t id = s.nextCommand++;
        Peer& command = s.commands[id];
        command.fd = peer.fd;
        peer.fd = -1;  // the command holds it now
        watchCaller(id);
        emit commandRequested(id, request);
        return true;
    }
}

void SingleInstance::acceptPeers() {
    Server& s = *m_server;
    for (int accepted = 0; accepted < kAcceptsPerWakeUp; ++accepted) {
        const int fd = ::accept4(s.listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if ((errno == EMFILE || errno == ENFILE) && s.spare >= 0) {
                // Out of descriptors: the spare makes room to take the
                // connection off the queue and close it. The socket stays;
                // only this request is lost. (Linux says EMFILE before
                // looking at the queue, so the queue may be empty.)
                ::close(s.spare);
                const int refused = ::accept4(s.listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (refused >= 0) {
                    ::close(refused);
                }
                s.spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (refused < 0) {
                    return;
                }
                continue;
            }
            return;  // EAGAIN: nothing more waiting
        }
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        Peer peer;
        peer.fd = fd;
        peer.since = Clock::now();
        // A request is usually there with the connection itself.
        if (readRequest(peer)) {
            if (peer.fd >= 0) {
                ::close(peer.fd);
            }
            continue;
        }
        if (static_cast<int>(s.peers.size()) >= kMostWaitingPeers) {
            ::close(s.peers.front().fd);
            s.peers.pop_front();
        }
        peer.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer.notifier.get(), &QSocketNotifier::activated, this, [this, fd] {
            Server& server = *m_server;
            for (auto it = server.peers.begin(); it != server.peers.end(); ++it) {
                if (it->fd == fd) {
                    if (readRequest(*it)) {
                        if (it->fd >= 0) {
                            ::close(it->fd);
                        }
                        server.peers.erase(it);
                    }
                    return;
                }
            }
        });
        s.peers.push_back(std::move(peer));
        if (!s.sweep.isActive()) {
            s.sweep.start();
        }
    }
}

void SingleInstance::watchCaller(std::uint64_t id) {
    // The caller sends nothing after its request: anything readable now is
    // the connection closing.
    Peer& peer = m_server->commands[id];
    peer.notifier = std::make_unique<QSocketNotifier>(peer.fd, QSocketNotifier::Read);
    connect(peer.notifier.get(), &QSocketNotifier::activated, this, [this, id] {
        const auto command = m_server->commands.find(id);
        if (command == m_server->commands.end() || !command->second.outgoing.empty()) {
            return;
        }
        char byte = 0;
        const ssize_t n = ::recv(command->second.fd, &byte, 1, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) {
            return;  // stray bytes from a confused caller: not a goodbye
        }
        ::close(command->second.fd);
        m_server->commands.erase(command);
        emit commandAbandoned(id);
    });
}

void SingleInstance::answer(std::uint64_t id, const InstanceAnswer& answer) {
    if (!m_server) {
        return;
    }
    const auto command = m_server->commands.find(id);
    if (command == m_server->commands.end() || !command->second.outgoing.empty()) {
        return;
    }
    Peer& peer = command->second;
    peer.outgoing = encodeAnswer(answer);
    peer.since = Clock::now();
    peer.notifier = std::make_unique<QSocketNotifier>(peer.fd, QSocketNotifier::Write);
    connect(peer.notifier.get(), &QSocketNotifier::activated, this, [this, id] { writeAnswer(id); });
    if (!m_server->sweep.isActive()) {
        m_server->sweep.start();
    }
    writeAnswer(id);
}

void SingleInstance::writeAnswer(std::uint64_t id) {
    const auto command = m_server->commands.find(id);
    if (command == m_server->commands.end()) {
        return;
    }
    Peer& peer = command->second;
    // A large picture goes out as fast as the caller reads it, never
    // holding up the instance.
    while (peer.sent < peer.outgoing.size()) {
        const ssize_t n = ::send(peer.fd, peer.outgoing.data() + peer.sent, peer.outgoing.size() - peer.sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                return;
            }
            break;  // the caller has gone
        }
        peer.sent += static_cast<std::size_t>(n);
    }
    ::close(peer.fd);
    m_server->commands.erase(command);
}

bool SingleInstance::handOverToRunning() { return claim(true); }

bool SingleInstance::anotherIsRunning() { return claim(false); }

bool SingleInstance::claim(bool askToComeForward) {
    if (m_path.isEmpty()) {
        std::fputs(
            "pixvane: 找不到只有本用户能进入的文件夹来放 Pixvane 的套接字，"
            "这次不检查 Pixvane 是否已在运行。\n",
            stderr);
        return false;
    }
    // Two starts at once must not both decide the socket is a leftover and
    // each remove the other's: the check and the listening happen under a
    // lock beside the socket (in the same private folder).
    const FileDescriptor lock(::open(QFile::encodeName(m_path + QStringLiteral(".lock")).constData(),
                                     O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.isOpen()) {
        while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    int raw = -1;
    switch (reachInstance(QFile::encodeName(m_path).toStdString(), raw)) {
        case InstanceReach::Reached: {
            // A plain start: asked to come forward, without waiting for more.
            const FileDescriptor fd(raw);
            if (askToComeForward &&
                !sendAllBytes(fd.get(), encodeRequest(InstanceRequest{}), kAnswerMilliseconds)) {
                std::fputs(kTooBusyToComeForward, stderr);
            }
            return true;
        }
        case InstanceReach::Busy:
            if (askToComeForward) {
                std::fputs(kTooBusyToComeForward, stderr);
            }
            return true;
        case InstanceReach::Stale:
            // A crashed instance's leftover, or a socket of another user.
            ::unlink(QFile::encodeName(m_path).constData());
            break;
        case InstanceReach::Absent:
            break;
    }
    if (!listen()) {
        std::fprintf(stderr, "pixvane: 无法在 %s 等待命令：%s\n", QFile::encodeName(m_path).constData(),
                     systemErrorText(errno).c_str());
    }
    return false;
}

}  // namespace pixvane
