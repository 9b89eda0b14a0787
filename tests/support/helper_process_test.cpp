// The helpers a test starts (here a private bus's dbus-daemon) end with the
// test, also when their fixture is never destroyed (a bus kept for the
// whole process, a test that crashed or was killed). The kernel ends them
// when whatever started them goes; here that is a thread which leaves its
// bus behind, so that the test process can watch.
#include "support/private_session_bus.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace pixvane {
namespace {

// Gone, or a zombie nobody has collected yet: either way no longer running.
bool ended(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST(HelperProcesses, ABusLeftBehindEndsWithWhatStartedIt) {
    qint64 daemon = 0;
    std::thread starter([&daemon] {
        auto* bus = new PrivateSessionBus;  // NOLINT(cppcoreguidelines-owning-memory): left behind on purpose
        daemon = bus->daemonPid();
    });
    starter.join();
    ASSERT_GT(daemon, 0) << "dbus-daemon did not start";
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ended(daemon);
        if (!gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(gone) << "dbus-daemon " << daemon << " outlived what started it";
    if (!gone) {
        ::kill(static_cast<pid_t>(daemon), SIGTERM);
    }
}

}  // namespace
}  // namespace pixvane
