#pragma once

#include "support/helper_process.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

namespace pixvane {

// A display number in [first, last) that no X server holds, or empty.
inline QString freeDisplay(int first, int last) {
    for (int n = first; n < last; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
            return QStringLiteral(":%1").arg(n);
        }
    }
    return {};
}

// Waits up to 10 s until `display` answers a client while `server` runs. Its
// socket alone is not enough: a server that just ended on the same number
// may still be going.
inline bool waitForServer(const QString& display, const QProcess& server) {
    for (int i = 0; i < 200 && server.state() != QProcess::NotRunning; ++i) {
        QProcess probe;
        probe.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
        if (probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// An Xvfb of the test's own, for screens unlike the shared test display
// (another depth, a very large size). Stopped when the object goes.
class PrivateXServer {
  public:
    explicit PrivateXServer(const QString& screen) : m_display(freeDisplay(160, 220)) {
        // -noreset: without it the server starts over whenever its last
        // client leaves, and refuses the next one meanwhile.
        endWithTheTest(m_server);
        m_server.start(QStringLiteral("Xvfb"),
                       {m_display, QStringLiteral("-screen"), QStringLiteral("0"), screen,
                        QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_ready = waitForServer(m_display, m_server);
    }
    ~PrivateXServer() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool isReady() const { return m_ready; }
    QByteArray display() const { return m_display.toLatin1(); }

  private:
    QString m_display;
    QProcess m_server;
    bool m_ready = false;
};

}  // namespace pixvane

namespace pixvane {

// An X server with a screen made of several monitors (RandR 1.5 monitors on
// Xorg's dummy driver; Xvfb cannot split its screen). Xorg needs root: when
// it cannot start, isReady() is false and why() says so.
class MonitorsXServer {
  public:
    MonitorsXServer(QSize screen, const QList<QRect>& monitors) : m_display(freeDisplay(220, 280)) {
        const QString mode = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        const QString config = m_folder.filePath(QStringLiteral("xorg.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            m_why = QStringLiteral("cannot write %1").arg(config);
            return;
        }
        // A mode line of the right size; the timings do not matter to a dummy.
        file.write(
            QStringLiteral("Section \"Device\"\n Identifier \"d\"\n Driver \"dummy\"\n VideoRam 256000\n"
                           "EndSection\nSection \"Monitor\"\n Identifier \"m\"\n HorizSync 5-1000\n"
                           " VertRefresh 5-200\n Modeline \"%1\" 148.5 %2 %3 %4 %5 %6 %7 %8 %9\n"
                           "EndSection\nSection \"Screen\"\n Identifier \"s\"\n Device \"d\"\n"
                           " Monitor \"m\"\n DefaultDepth 24\n SubSection \"Display\"\n  Depth 24\n"
                           "  Modes \"%1\"\n EndSubSection\nEndSection\n")
                .arg(mode)
                .arg(screen.width())
                .arg(screen.width() + 16)
                .arg(screen.width() + 60)
                .arg(screen.width() + 200)
                .arg(screen.height())
                .arg(screen.height() + 4)
                .arg(screen.height() + 9)
                .arg(screen.height() + 45)
                .toLatin1());
        file.close();
        endWithTheTest(m_server);
        m_server.start(QStringLiteral("Xorg"),
                       {m_display, QStringLiteral("-config"), config, QStringLiteral("-noreset"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-logfile"),
                        m_folder.filePath(QStringLiteral("xorg.log"))});
        if (!waitForServer(m_display, m_server)) {
            m_why = QStringLiteral("Xorg did not start (it needs root and the dummy driver)");
            return;
        }
        // The first monitor takes the output; the others are monitors alone.
        for (int i = 0; i < monitors.size(); ++i) {
            const QRect& m = monitors[i];
            QProcess xrandr;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), m_display);
            xrandr.setProcessEnvironment(environment);
            xrandr.start(
                QStringLiteral("xrandr"),
                {QStringLiteral("--setmonitor"), QStringLiteral("M%1").arg(i),
                 QStringLiteral("%1/250x%2/250+%3+%4").arg(m.width()).arg(m.height()).arg(m.x()).arg(m.y()),
                 i == 0 ? QStringLiteral("DUMMY0") : QStringLiteral("none")});
            if (!xrandr.waitForFinished(10000) || xrandr.exitCode() != 0) {
                m_why = QStringLiteral("xrandr --setmonitor failed");
                return;
            }
        }
        m_ready = true;
    }
    ~MonitorsXServer() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    MonitorsXServer(const MonitorsXServer&) = delete;
    MonitorsXServer& operator=(const MonitorsXServer&) = delete;

    bool isReady() const { return m_ready; }
    QString why() const { return m_why; }
    QString display() const { return m_display; }

  private:
    QTemporaryDir m_folder;
    QString m_display;
    QProcess m_server;
    QString m_why;
    bool m_ready = false;
};

}  // namespace pixvane
