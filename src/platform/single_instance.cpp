#include "platform/single_instance.h"

#include <QLocalSocket>

#include <unistd.h>

namespace pixvane {

namespace {

constexpr int kAnswerMilliseconds = 2000;
constexpr char kActivate[] = "activate\n";

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent), m_key(key) {
    // Only this user may ask us anything.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains('\n')) {
                    emit activationRequested();
                    peer->disconnectFromServer();
                }
            });
        }
    });
}

QString SingleInstance::keyForThisDisplay() {
    QString display = qEnvironmentVariable("DISPLAY");
    display.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("pixvane-%1-%2").arg(::getuid()).arg(display);
}

bool SingleInstance::askRunning() {
    QLocalSocket socket;
    socket.connectToServer(m_key);
    if (!socket.waitForConnected(kAnswerMilliseconds)) {
        return false;
    }
    socket.write(kActivate);
    return socket.waitForBytesWritten(kAnswerMilliseconds);
}

bool SingleInstance::handOverToRunning() {
    if (askRunning()) {
        return true;
    }
    if (m_server.listen(m_key)) {
        return false;
    }
    // Someone may have started listening since we asked; if nobody answers
    // now, the socket is a crashed instance's leftover.
    if (askRunning()) {
        return true;
    }
    QLocalServer::removeServer(m_key);
    m_server.listen(m_key);
    return false;
}

}  // namespace pixvane
