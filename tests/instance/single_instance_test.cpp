// One Pixvane per user and display: where its socket lives, who may talk to
// it, and that a flood of connections neither stalls it nor costs it the
// socket.
#include "instance/server/single_instance.h"

#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pixvane {
namespace {

// Sets an environment variable for the scope, or unsets it (null value).
class ScopedEnvironment {
  public:
    // Records whether the variable was set, and its old value, before changing it, so the
    // destructor can restore an unset variable as unset rather than as empty.
    ScopedEnvironment(const char* name, const QByteArray* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value != nullptr) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    // Undoes the constructor's change. Copying is deleted so no two objects restore the same
    // variable.
    ~ScopedEnvironment() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Uses lstat so a symbolic link is described as itself, not as its target; if lstat fails, the
// zero-filled struct comes back.
struct stat statusOf(const QString& path) {
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Opens a blocking Unix stream socket to the path, with the name truncated by snprintf if it is
// longer than sun_path. Returns -1 when connect fails, closing the descriptor first.
int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", QFile::encodeName(path).constData());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs `body` in a child process and keeps this one's event loop turning
// until it ends; its exit code, or -1.
int runInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    // The child leaves through _exit with the body's result, so it skips the exit handlers and
    // destructors it inherited at the fork.
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    // Polling with WNOHANG while QTest::qWait turns the event loop lets a SingleInstance in this
    // process accept and answer the child; a blocking waitpid would leave both waiting on each
    // other.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        QTest::qWait(10);
    }
    // A child ended by a signal gives -1, the same as a failed fork.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same as the user "nobody"; -1 when that user cannot be had.
int runAsNobody(const std::function<int()>& body) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return -1;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // The ids are captured by reference but read only in the child, which has its own copy of this
    // stack frame after the fork.
    return runInChild([&] {
        // setgid must come first, because once the user id is dropped the process may no longer
        // change its group. 100 marks the switch failing.
        if (::setgid(gid) != 0 || ::setuid(uid) != 0) {
            return 100;
        }
        return body();
    });
}

TEST(SingleInstance, TheSocketLivesInAFolderOnlyItsUserCanEnter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // DISPLAY is fixed and WAYLAND_DISPLAY removed, so every expected key below ends in the X
    // display name.
    const QByteArray display = ":7";
    const ScopedEnvironment displayVariable("DISPLAY", &display);
    const ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    // TMPDIR points into the temporary folder, so the private fallback folder is made there, named
    // with this user's id.
    const QByteArray temporary = QFile::encodeName(dir.filePath(QStringLiteral("tmp")));
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("tmp"))));
    const ScopedEnvironment temporaryVariable("TMPDIR", &temporary);
    const QString fallback = dir.filePath(QStringLiteral("tmp/pixvane-%1").arg(::getuid()));

    const QString runtime = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkdir(runtime));
    // One runtime folder is private (0700) and one is open to everybody (0777), so only the
    // private one may be accepted.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    const QString openRuntime = dir.filePath(QStringLiteral("open-run"));
    ASSERT_TRUE(QDir().mkdir(openRuntime));
    ASSERT_EQ(::chmod(QFile::encodeName(openRuntime).constData(), 0777), 0);

    struct Case {
        const char* what;
        QString runtimeFolder;  // empty: $XDG_RUNTIME_DIR unset
        std::function<void()> prepare;
        QString expected;  // empty: no private place to be had
    };
    // The cases run in order and share the fallback folder. The second creates it, the fourth
    // finds it opened to 0777, and the fifth replaces it with a link, so reordering them changes
    // what each case sees.
    const std::vector<Case> cases = {
        {"the user's runtime folder", runtime, [] {}, runtime + QStringLiteral("/pixvane-:7")},
        {"no runtime folder: a private one is made", QString(), [] {},
         fallback + QStringLiteral("/pixvane-:7")},
        {"a runtime folder others may enter is not used", openRuntime, [] {},
         fallback + QStringLiteral("/pixvane-:7")},
        {"our own private folder left open is closed again", QString(),
         [&] { ::chmod(QFile::encodeName(fallback).constData(), 0777); },
         fallback + QStringLiteral("/pixvane-:7")},
        {"a link put in its place is not followed", QString(),
         [&] {
             // The private folder is swapped for a link to the real runtime folder; the expected
             // result is no key at all, not the link's target.
             QDir(fallback).removeRecursively();
             QFile::link(runtime, fallback);
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray runtimeValue = QFile::encodeName(c.runtimeFolder);
        // An empty runtimeFolder leaves XDG_RUNTIME_DIR unset for this case; the old value comes
        // back when the iteration ends.
        const ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR",
                                                c.runtimeFolder.isEmpty() ? nullptr : &runtimeValue);
        c.prepare();
        EXPECT_EQ(SingleInstance::keyForThisDisplay(), c.expected);
        if (!c.expected.isEmpty()) {
            // For each key returned, its parent must be a real directory owned by this user with
            // mode exactly 0700. This holds even in the case where the fallback had been opened to
            // 0777 just before.
            const struct stat folder = statusOf(QFileInfo(c.expected).path());
            EXPECT_TRUE(S_ISDIR(folder.st_mode));
            EXPECT_EQ(folder.st_mode & 07777, 0700u);
            EXPECT_EQ(folder.st_uid, ::getuid());
        }
    }
    // The refused link must still exist afterwards, so keyForThisDisplay neither follows it nor
    // deletes it.
    EXPECT_TRUE(QFileInfo(fallback).isSymLink()) << "the planted link is left alone";
    {
        // A Wayland session is one session, whatever XWayland's DISPLAY is.
        const QByteArray runtimeValue = QFile::encodeName(runtime);
        const ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", &runtimeValue);
        const QByteArray wayland = "wayland-1";
        const ScopedEnvironment waylandVariable("WAYLAND_DISPLAY", &wayland);
        // With WAYLAND_DISPLAY set, the key is named after it even though DISPLAY is still :7.
        EXPECT_EQ(SingleInstance::keyForThisDisplay(), runtime + QStringLiteral("/pixvane-wayland-1"));
    }

    // Another user's folder under the private name is not used either.
    ASSERT_TRUE(QFile::remove(fallback));
    // QFile::remove deleted the link itself, so a fresh directory can take its name.
    ASSERT_TRUE(QDir().mkdir(fallback));
    // Only root may hand the folder to another owner (ids 1 here), so this part runs only as root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), 1, 1), 0);
        const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(SingleInstance::keyForThisDisplay(), QString());
    }
}

TEST(SingleInstance, ASquatterOfAnotherUserIsNeitherAskedNorObeyed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as a second user";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder everybody may write to, as /tmp was.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath(QStringLiteral("pixvane-squatted"));

    // The squatter listens first and reports how many bytes reached it.
    int ready[2];
    // A byte on ready says the squatter is bound and listening, so ours is created only after
    // that; report later carries a long with its byte count.
    int report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t squatter = ::fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        // Dropping to nobody makes the socket file belong to another user than the one running the
        // test.
        if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(100);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", QFile::encodeName(path).constData());
        // The socket is opened to everybody so this process can connect at the file level. The
        // test checks what ours then does.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0 || ::chmod(address.sun_path, 0777) != 0) {
            ::_exit(101);
        }
        (void)!::write(ready[1], "r", 1);
        pollfd waiting{fd, POLLIN, 0};
        long received = 0;
        // The squatter waits up to five seconds for one connection, then counts bytes until a
        // second passes with nothing or the peer closes; with no connection, received stays 0.
        if (::poll(&waiting, 1, 5000) == 1) {
            const int peer = ::accept(fd, nullptr, nullptr);
            char buffer[64];
            pollfd reading{peer, POLLIN, 0};
            for (ssize_t n;
                 ::poll(&reading, 1, 1000) == 1 && (n = ::read(peer, buffer, sizeof buffer)) > 0;) {
                received += n;
            }
        }
        (void)!::write(report[1], &received, sizeof received);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the squatter listens, so the socket file already exists when ours looks at the
    // path.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    SingleInstance ours(path);
    // False means ours carries on as the instance itself, which the second half of the test relies
    // on.
    EXPECT_FALSE(ours.handOverToRunning()) << "the squatter is no instance of ours";
    long received = -1;
    // The report arrives only after the squatter's own timeouts run out, so it covers everything
    // ours may have sent.
    ASSERT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0) << "nothing was sent to it";
    int status = 0;
    ::waitpid(squatter, &status, 0);
    for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);

    // We answer at that name now.
    QSignalSpy activations(&ours, &SingleInstance::activationRequested);
    // For second to reach ours, ours must now be the one listening at the squatter's old path.
    SingleInstance second(path);
    EXPECT_TRUE(second.handOverToRunning());
    EXPECT_TRUE(activations.wait(2000));
}

TEST(SingleInstance, AnotherUsersRequestIsNotObeyed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as a second user";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath(QStringLiteral("pixvane-open"));
    SingleInstance ours(path);
    // False means ours now listens at path.
    ASSERT_FALSE(ours.handOverToRunning());
    // As if the socket had been left open to everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    QSignalSpy activations(&ours, &SingleInstance::activationRequested);
    // The socket was opened to everybody above, so nobody can connect and write. Any refusal
    // therefore cannot come from the file's permissions.
    const int outcome = runAsNobody([&path] {
        const int fd = connectTo(path);
        if (fd < 0) {
            return 10;
        }
        // An empty request is the plain activation, which would raise activationRequested if it
        // were obeyed.
        const std::string request = encodeRequest(InstanceRequest{});
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
            return 11;
        }
        // Dropped without a word: the read ends.
        pollfd reading{fd, POLLIN, 0};
        char buffer[16];
        // Returning 0 needs the socket to become readable within three seconds and the read to
        // give end-of-file or an error: ours closed the connection without any answer. The codes
        // 10 and 11 mark the earlier steps failing.
        return ::poll(&reading, 1, 3000) == 1 && ::read(fd, buffer, sizeof buffer) <= 0 ? 0 : 12;
    });
    EXPECT_EQ(outcome, 0);
    // A short wait lets any queued activation signal arrive before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(activations.count(), 0);
}

// Connections that say nothing: dropped soon, never more of them kept than a
// few, and a real request still gets through, also when the process has run
// out of file descriptors.
TEST(SingleInstance, AFloodOfSilentConnectionsNeitherBlocksNorLosesTheSocket) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pixvane-flood"));
    SingleInstance ours(path);
    ASSERT_FALSE(ours.handOverToRunning());
    QSignalSpy activations(&ours, &SingleInstance::activationRequested);

    // 300 silent connections, made by a child so they cost us nothing.
    int made[2];
    // The flooder writes two ints on this pipe: how many connections it made, and later how many
    // had been closed.
    ASSERT_EQ(::pipe(made), 0);
    const pid_t flooder = ::fork();
    ASSERT_GE(flooder, 0);
    if (flooder == 0) {
        std::vector<int> held;
        for (int i = 0; i < 300; ++i) {
            // A non-blocking connect fails with EAGAIN while the listen backlog is full. The loop
            // retries every millisecond and only moves on as the parent's event loop accepts.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                          QFile::encodeName(path).constData());
            while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                   errno == EAGAIN) {
                ::usleep(1000);  // the backlog is full; the instance takes them as it can
            }
            held.push_back(fd);
        }
        const int count = static_cast<int>(held.size());
        (void)!::write(made[1], &count, sizeof count);
        // Counts the connections the instance has closed, after a while.
        ::sleep(5);  // well past the two seconds a silent connection is kept
        // recv returning 0 means the instance closed that connection; a socket still open and
        // silent gives -1 with EAGAIN instead.
        int closed = 0;
        for (const int fd : held) {
            char byte = 0;
            closed += ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0 ? 1 : 0;
        }
        (void)!::write(made[1], &closed, sizeof closed);
        ::_exit(0);
    }
    int count = 0;
    // The pipe is polled with no timeout between qWait calls, so the event loop keeps accepting; a
    // blocking read here would stall the flooder's connects.
    while (true) {
        pollfd waiting{made[0], POLLIN, 0};
        if (::poll(&waiting, 1, 0) == 1) break;
        QTest::qWait(10);
    }
    ASSERT_EQ(::read(made[0], &count, sizeof count), static_cast<ssize_t>(sizeof count));
    EXPECT_EQ(count, 300);
    QTest::qWait(50);
    // Of 300 connected peers, at most kMostWaitingPeers may still be held after a short wait.
    EXPECT_LE(ours.waitingPeers(), SingleInstance::kMostWaitingPeers) << "the rest were dropped at once";

    // A real request while they are held.
    SingleInstance second(path);
    EXPECT_TRUE(second.handOverToRunning());
    EXPECT_TRUE(activations.wait(2000));

    // Out of descriptors: accepting fails, and the socket must stay.
    rlimit limit{};
    // Below, the limit is set to one above the lowest free descriptor. connectTo's socket takes
    // that last descriptor, so the instance has none left for accept.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ::close(probe);
    limit.rlim_cur = static_cast<rlim_t>(probe + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const int starved = connectTo(path);
    // The event loop turns for 200 ms while accept cannot get a descriptor; the old limit is
    // restored right after.
    QTest::qWait(200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    if (starved >= 0) ::close(starved);
    EXPECT_TRUE(QFile::exists(path)) << "the socket file is still there";
    SingleInstance third(path);
    EXPECT_TRUE(third.handOverToRunning()) << "and still answered";
    EXPECT_TRUE(activations.wait(2000));

    // The second report comes five seconds after the first, well after each silent peer's time has
    // run out.
    int closed = 0;
    while (true) {
        pollfd waiting{made[0], POLLIN, 0};
        if (::poll(&waiting, 1, 0) == 1) break;
        QTest::qWait(10);
    }
    ASSERT_EQ(::read(made[0], &closed, sizeof closed), static_cast<ssize_t>(sizeof closed));
    EXPECT_EQ(closed, 300) << "every silent connection was dropped";
    int status = 0;
    ::waitpid(flooder, &status, 0);
    ::close(made[0]);
    ::close(made[1]);
}

TEST(SingleInstance, AnInstanceRemovesOnlyItsOwnSocketWhenItEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pixvane-end"));
    {
        SingleInstance ours(path);
        ASSERT_FALSE(ours.handOverToRunning());
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // The socket file goes when the instance is destroyed, so the next start sees no leftover file
    // at the path.
    EXPECT_FALSE(QFileInfo::exists(path)) << "a later start finds no dead socket";

    // Its file replaced meanwhile (by a start that found it dead): the new
    // one stays.
    int other = -1;
    {
        SingleInstance ours(path);
        ASSERT_FALSE(ours.handOverToRunning());
        // other stays open until the scope has ended, so the replacement socket still exists when
        // ours is destroyed and must survive it.
        ASSERT_TRUE(QFile::remove(path));
        other = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", QFile::encodeName(path).constData());
        ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(path));
    ::close(other);
}

TEST(SingleInstance, AStartThatFindsTheQueueFullEndsInsteadOfTakingOver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pixvane-full"));
    SingleInstance ours(path);
    ASSERT_FALSE(ours.handOverToRunning());
    // Without our event loop turning, nothing is accepted: connections
    // queue up until the kernel refuses more.
    std::vector<int> queued;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", QFile::encodeName(path).constData());
    // Up to 1000 non-blocking connects. The first EAGAIN means the backlog is full and stops the
    // loop; any other error fails the test.
    for (int i = 0; i < 1000; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    // If all 1000 were queued, the backlog never filled and the full-queue case was not reached.
    ASSERT_LT(queued.size(), 1000u) << "the queue never filled";

    SingleInstance second(path);
    // A full queue must make the new start end rather than take the path over; the next check
    // shows the socket file was left in place.
    EXPECT_TRUE(second.handOverToRunning()) << "an instance runs: this start ends";
    EXPECT_TRUE(QFileInfo(path).exists()) << "and did not remove its socket";
    // Closing the queued clients and waiting lets ours accept and drop them before the third start
    // tries.
    for (const int fd : queued) ::close(fd);
    QTest::qWait(100);  // the instance takes the queue off

    QSignalSpy activations(&ours, &SingleInstance::activationRequested);
    SingleInstance third(path);
    EXPECT_TRUE(third.handOverToRunning());
    EXPECT_TRUE(activations.wait(2000)) << "the first instance still answers";
}

// Writes until the peer closes; the bytes it took.
long long writeUntilRefused(int fd, long long most) {
    // Sends 64 KiB of 'G' per call until most bytes are written or a send fails. MSG_NOSIGNAL
    // turns a closed peer into an error return instead of SIGPIPE, which ends the loop.
    std::string chunk(64 * 1024, 'G');
    long long written = 0;
    while (written < most) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        written += n;
    }
    return written;
}

TEST(SingleInstance, ACommandIsCarriedOutThereAndItsAnswerComesBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pixvane-command"));
    SingleInstance ours(path);
    ASSERT_FALSE(ours.handOverToRunning());
    std::vector<std::vector<std::string>> asked;
    // Answers a moment later, as a capture would; the picture is larger than
    // any socket buffer.
    const std::string picture(3 * 1024 * 1024 + 17, '\x89');
    // The handler records the words and replies 100 ms later from a timer, so ask in the child has
    // to wait. The reply is matched by the id the signal carried.
    QObject::connect(&ours, &SingleInstance::commandRequested,
                     [&](std::uint64_t id, const InstanceRequest& r) {
                         asked.push_back(r.words);
                         QTimer::singleShot(100, &ours, [&ours, id, &picture] {
                             ours.answer(id, InstanceAnswer{1, picture, "取消"});
                         });
                     });
    // ask blocks until the answer arrives, so it runs in a child while runInChild keeps the
    // parent's event loop turning for ours to reply.
    const int outcome = runInChild([&path, &picture] {
        const std::optional<InstanceAnswer> answer =
            SingleInstance(path).ask(InstanceRequest{{"capture", "region", "-o", "-"}});
        if (!answer) return 10;
        // 10 means no answer came and 11 a wrong one; all of the 3 MB output must match byte for
        // byte.
        return answer->exitCode == 1 && answer->output == picture && answer->error == "取消" ? 0 : 11;
    });
    EXPECT_EQ(outcome, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"capture", "region", "-o", "-"}));
    // A count of 0 shows that the answered id is no longer held as pending.
    EXPECT_EQ(ours.pendingCommands(), 0);

    // Where nothing runs there is no answer, and nothing starts listening.
    const QString nowhere = dir.filePath(QStringLiteral("pixvane-nobody"));
    // ask finds no instance at nowhere and returns no answer; the next check shows it did not
    // create a socket there.
    EXPECT_FALSE(SingleInstance(nowhere).ask(InstanceRequest{{"stop"}}));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST(SingleInstance, GarbageFloodsAndSilencesNeitherStallTheInstanceNorReachIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pixvane-hostile"));
    SingleInstance ours(path);
    ASSERT_FALSE(ours.handOverToRunning());
    // Each well-formed request is answered at once with exit code 0 and output "ok\n"; exactly one
    // must arrive.
    int commands = 0;
    QObject::connect(&ours, &SingleInstance::commandRequested, [&](std::uint64_t id, const InstanceRequest&) {
        ++commands;
        ours.answer(id, InstanceAnswer{0, "ok\n", {}});
    });
    // The event loop keeps turning throughout: hotkeys and windows go on.
    int ticks = 0;
    // The timer ticks every 20 ms in the parent; more than 50 ticks during the run shows the loop
    // kept turning.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);

    std::string otherVersion = encodeRequest(InstanceRequest{{"stop"}});
    // Unlike the reader tests, this other-version frame goes to a live instance, which must send a
    // refusal back.
    otherVersion[4] = 9;
    std::string announcedHuge = encodeRequest(InstanceRequest{{"stop"}}).substr(0, kFrameHeaderBytes);
    announcedHuge.replace(8, 4, std::string("\x00\x00\x40\x06", 4));  // 100 MB
    const int outcome = runInChild([&] {
        constexpr long long k100MB = 100LL * 1024 * 1024;
        // Garbage: dropped at its first bytes, long before 100 MB.
        const int garbage = connectTo(path);
        // Getting the whole 100 MB through would mean the instance never closed the connection.
        if (writeUntilRefused(garbage, k100MB) >= k100MB) return 10;
        // A frame that announces 100 MB: dropped when its header says so.
        const int huge = connectTo(path);
        // The header goes alone first; the flood of bytes that follows must be cut off well before
        // 100 MB.
        if (::send(huge, announcedHuge.data(), announcedHuge.size(), MSG_NOSIGNAL) != 12) return 11;
        if (writeUntilRefused(huge, k100MB) >= k100MB) return 12;
        // Another version: told so, not obeyed.
        const int other = connectTo(path);
        if (::send(other, otherVersion.data(), otherVersion.size(), MSG_NOSIGNAL) <= 0) return 13;
        // The refusal is read as an answer frame until the reader leaves NeedMore or the socket
        // ends. It must carry exit code 2 and a non-empty error.
        FrameReader reader(MessageKind::Answer, kMostAnswerBytes);
        char buffer[256];
        for (ssize_t n; reader.state() == FrameReader::State::NeedMore &&
                        (n = ::read(other, buffer, sizeof buffer)) > 0;) {
            reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
        InstanceAnswer refused;
        if (reader.state() != FrameReader::State::Complete || !decodeAnswer(reader.payload(), refused) ||
            refused.exitCode != 2 || refused.error.empty())
            return 14;
        // Half a request, then silence: the instance answers others meanwhile
        // and drops this one after its time.
        const int slow = connectTo(path);
        const std::string request = encodeRequest(InstanceRequest{{"stop"}});
        // Five bytes is only part of the header, so this peer stays waiting; the full request made
        // right after must still be answered.
        if (::send(slow, request.data(), 5, MSG_NOSIGNAL) != 5) return 15;
        const std::optional<InstanceAnswer> answer = SingleInstance(path).ask(InstanceRequest{{"stop"}});
        if (!answer || answer->output != "ok\n") return 16;
        pollfd reading{slow, POLLIN, 0};
        char byte = 0;
        // The half-sent peer must then be closed, seen as end-of-file, within kPeerMilliseconds
        // plus two seconds of slack.
        if (::poll(&reading, 1, SingleInstance::kPeerMilliseconds + 2000) != 1 || ::read(slow, &byte, 1) != 0)
            return 17;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(commands, 1) << "only the well-formed request was carried out";
    EXPECT_GT(ticks, 50) << "the event loop was never held up";
    // Once every client has ended or been dropped, no peer may still be held.
    EXPECT_EQ(ours.waitingPeers(), 0);
}

}  // namespace
}  // namespace pixvane
