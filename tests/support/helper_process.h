#pragma once

#include <QProcess>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace pixvane {

// Makes a helper the test starts (a bus, a daemon, a display server) end
// with the test, however the test ends: failed, crashed, killed, or with the
// helper's owner never destroyed. When the thread that started it goes, the
// kernel sends it SIGTERM. Call before start(), on a thread that lives as
// long as the helper should (the test's main thread).
inline void endWithTheTest(QProcess& process) {
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The test may have gone between the fork and the line above.
        if (::getppid() != test) {
            ::_exit(127);
        }
    });
}

}  // namespace pixvane
