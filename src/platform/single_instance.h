#pragma once

// One Pixvane per user and display: a second one could never have the
// hotkeys, which the first holds. The first listens on a local socket; a
// later start finds it there, asks it to come to the front and ends.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace pixvane {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `key` tells apart the instances that may run side by side (other users,
    // other displays).
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);

    // True when another instance answered and was asked to come forward:
    // this one should end. Otherwise this one is now the instance that
    // answers (a socket left by a crashed instance is taken over).
    bool handOverToRunning();

    // The socket's name for this user and display.
    static QString keyForThisDisplay();

  signals:
    void activationRequested();

  private:
    bool askRunning();
    QString m_key;
    QLocalServer m_server;
};

}  // namespace pixvane
