#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

namespace pixvane {

// An Xvfb of the test's own, for screens unlike the shared test display
// (another depth, a very large size). Stopped when the object goes.
class PrivateXServer {
  public:
    explicit PrivateXServer(const QString& screen) {
        for (int n = 160; n < 220 && m_display.isEmpty(); ++n) {
            if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
                !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                m_display = QStringLiteral(":%1").arg(n);
            }
        }
        m_server.start(QStringLiteral("Xvfb"), {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                                screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(m_display.mid(1));
        for (int i = 0; i < 100 && !QFile::exists(socket); ++i) {
            QThread::msleep(50);
        }
        m_ready = QFile::exists(socket);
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
