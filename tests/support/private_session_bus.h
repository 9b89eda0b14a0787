#pragma once

#include "support/helper_process.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace pixvane {

// A session bus of the test's own, where stand-ins for desktop services
// take their names. It starts no services: on a machine with the real
// service installed, a session bus's own activation would start it, and it
// would take the name from the stand-in. The daemon ends with the test
// even when this is never destroyed (a bus kept for the whole process).
class PrivateSessionBus {
  public:
    PrivateSessionBus() {
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            return;
        }
        // Plain literals, not a raw one: moc reads this header too.
        config.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:tmpdir=/tmp</listen>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
        config.close();
        endWithTheTest(m_daemon);
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(10000)) {
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
    }
    ~PrivateSessionBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QString address;
    qint64 daemonPid() const { return m_daemon.processId(); }

  private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// The process's own session bus, made on first use and kept to the end: Qt
// connects to the session bus once for the process, so the bus must be
// ours before anything connects, and stay (a repeated run too).
inline PrivateSessionBus& processSessionBus() {
    static PrivateSessionBus* const bus = [] {
        auto* made = new PrivateSessionBus;  // NOLINT(cppcoreguidelines-owning-memory): kept to the end
        qputenv("DBUS_SESSION_BUS_ADDRESS", made->address.toUtf8());
        return made;
    }();
    return *bus;
}

}  // namespace pixvane
