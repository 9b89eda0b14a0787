#pragma once

// One Pixvane per user and display: a second one could never have the
// hotkeys, which the first holds. The first listens on a local socket in a
// folder only its user can enter; a later start finds it there, asks it to
// come to the front and ends. Either side talks only to a process of its own
// user (the peer's credentials, SO_PEERCRED).

#include <QObject>
#include <QString>

#include <memory>

namespace pixvane {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // Connections kept waiting for their request at most; more are dropped
    // at once, the oldest first.
    static constexpr int kMostWaitingPeers = 8;
    // How long a connection may take to say what it wants.
    static constexpr int kPeerMilliseconds = 2000;

    // `socketPath` is the socket's full path; empty runs without the guard
    // (every start is an instance of its own).
    explicit SingleInstance(const QString& socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance of this user runs at the path and was asked
    // to come forward (or is there but too busy to take the request): this
    // one should end. Otherwise this one is now the instance that answers (a
    // socket left by a crashed instance, or one of another user, is taken
    // over).
    bool handOverToRunning();

    // The socket's path for this user and display: in $XDG_RUNTIME_DIR when
    // that is the user's own closed folder, otherwise in "pixvane-<uid>" of
    // the temporary folder, made (and kept) 0700 for the user. Empty when
    // neither can be had safely (the private name is another user's folder,
    // or a link).
    static QString keyForThisDisplay();

    // Connections accepted and still waiting for their request.
    int waitingPeers() const;

  signals:
    void activationRequested();

  private:
    struct Server;
    enum class Answer { Answered, Busy, Absent, Stale };
    Answer askRunning() const;
    bool listen();

    QString m_path;
    std::unique_ptr<Server> m_server;
};

}  // namespace pixvane
