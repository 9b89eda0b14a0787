#include "platform/single_instance.h"

#include "common/whole_file.h"

#include <QDir>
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

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace pixvane {

namespace {

constexpr int kAnswerMilliseconds = 2000;
constexpr char kActivate[] = "activate\n";
// Longer than any request: a peer that has sent this much without a line
// end is not one of ours.
constexpr std::size_t kLongestRequest = 64;
constexpr int kBacklog = 16;
// Accepted in one go before the event loop gets its turn again.
constexpr int kAcceptsPerWakeUp = 256;

using Clock = std::chrono::steady_clock;

bool fillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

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

}  // namespace

// The listening socket and the connections waiting for their request.
struct SingleInstance::Server {
    struct Peer {
        int fd;
        std::unique_ptr<QSocketNotifier> notifier;
        std::string received;
        Clock::time_point since;
    };

    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() {
        for (const Peer& peer : peers) {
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
    ino_t socketFile = 0;  // the socket file bound, told apart from a later one
    std::deque<Peer> peers;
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
    QString display = qEnvironmentVariable("DISPLAY");
    display.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString name = QStringLiteral("pixvane-%1").arg(display);

    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime.toStdString(), false)) {
        return QFile::decodeName(runtime) + QLatin1Char('/') + name;
    }
    // Without a runtime folder: one of our own in the shared temporary
    // folder. Made 0700 by mkdir itself; one found there must be ours and
    // not a link, or another user could have made it to read our socket.
    const QString folder = QDir::tempPath() + QStringLiteral("/pixvane-%1").arg(::getuid());
    const std::string encoded = QFile::encodeName(folder).toStdString();
    if (::mkdir(encoded.c_str(), 0700) != 0 && errno != EEXIST) {
        return QString();
    }
    if (!isPrivateFolder(encoded, true)) {
        return QString();
    }
    return folder + QLatin1Char('/') + name;
}

int SingleInstance::waitingPeers() const { return m_server ? static_cast<int>(m_server->peers.size()) : 0; }

SingleInstance::Answer SingleInstance::askRunning() const {
    sockaddr_un address{};
    if (!fillAddress(QFile::encodeName(m_path).toStdString(), address)) {
        return Answer::Absent;
    }
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.isOpen()) {
        return Answer::Absent;
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        switch (errno) {
            case ECONNREFUSED:
                return Answer::Stale;  // a socket file nobody listens on
            case EAGAIN:
                return Answer::Busy;  // it listens, with its queue full
            default:
                return Answer::Absent;
        }
    }
    // Asked only if it is one of ours: another user listening there must
    // learn nothing from us.
    if (!peerIsThisUser(fd.get())) {
        return Answer::Stale;
    }
    pollfd writable{fd.get(), POLLOUT, 0};
    if (::poll(&writable, 1, kAnswerMilliseconds) != 1 ||
        ::send(fd.get(), kActivate, sizeof kActivate - 1, MSG_NOSIGNAL) !=
            static_cast<ssize_t>(sizeof kActivate - 1)) {
        return Answer::Busy;
    }
    return Answer::Answered;
}

bool SingleInstance::listen() {
    sockaddr_un address{};
    if (!fillAddress(QFile::encodeName(m_path).toStdString(), address)) {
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
    Server& s = *m_server;

    const auto drop = [&s](const std::deque<Server::Peer>::iterator& peer) {
        ::close(peer->fd);
        return s.peers.erase(peer);
    };
    // Reads what a peer has sent; true when it is done with (answered or
    // refused) and can be dropped.
    const auto serve = [this](Server::Peer& peer) {
        char buffer[kLongestRequest];
        for (;;) {
            const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) {
                return true;
            }
            if (n < 0) {
                return errno != EAGAIN && errno != EINTR;
            }
            peer.received.append(buffer, static_cast<std::size_t>(n));
            const auto end = peer.received.find('\n');
            if (end != std::string::npos) {
                if (peer.received.compare(0, end + 1, kActivate) == 0) {
                    emit activationRequested();
                }
                return true;
            }
            if (peer.received.size() >= kLongestRequest) {
                return true;
            }
        }
    };
    connect(&s.sweep, &QTimer::timeout, this, [&s, drop] {
        const auto now = Clock::now();
        for (auto peer = s.peers.begin(); peer != s.peers.end();) {
            peer = now - peer->since >= std::chrono::milliseconds(kPeerMilliseconds) ? drop(peer) : peer + 1;
        }
        if (s.peers.empty()) {
            s.sweep.stop();
        }
    });
    connect(s.acceptor.get(), &QSocketNotifier::activated, this, [this, &s, drop, serve] {
        for (int accepted = 0; accepted < kAcceptsPerWakeUp; ++accepted) {
            const int fd = ::accept4(s.listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if ((errno == EMFILE || errno == ENFILE) && s.spare >= 0) {
                    // Out of descriptors: the spare makes room to take the
                    // connection off the queue and close it. The socket
                    // stays; only this request is lost. (Linux says EMFILE
                    // before looking at the queue, so the queue may be
                    // empty.)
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
            Server::Peer peer{fd, nullptr, {}, Clock::now()};
            // A request is usually there with the connection itself.
            if (serve(peer)) {
                ::close(fd);
                continue;
            }
            if (static_cast<int>(s.peers.size()) >= kMostWaitingPeers) {
                drop(s.peers.begin());
            }
            peer.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            connect(peer.notifier.get(), &QSocketNotifier::activated, this, [&s, fd, drop, serve] {
                for (auto it = s.peers.begin(); it != s.peers.end(); ++it) {
                    if (it->fd == fd) {
                        if (serve(*it)) {
                            drop(it);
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
    });
    return true;
}

bool SingleInstance::handOverToRunning() {
    if (m_path.isEmpty()) {
        std::fputs("pixvane: no private folder for the single-instance socket; running without it\n", stderr);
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
    switch (askRunning()) {
        case Answer::Answered:
            return true;
        case Answer::Busy:
            std::fputs("pixvane: already running, but too busy to come to the front now\n", stderr);
            return true;
        case Answer::Stale:
            // A crashed instance's leftover, or a socket of another user.
            ::unlink(QFile::encodeName(m_path).constData());
            break;
        case Answer::Absent:
            break;
    }
    if (!listen()) {
        std::fprintf(stderr, "pixvane: cannot listen at %s: %s\n", QFile::encodeName(m_path).constData(),
                     std::strerror(errno));
    }
    return false;
}

}  // namespace pixvane
