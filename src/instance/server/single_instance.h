#pragma once

// One Pixvane per user and display: a second one could never have the
// hotkeys, which the first holds. The first listens on a local socket in a
// folder only its user can enter; a later start finds it there, asks it to
// come to the front and ends, and a command from the command line is sent
// there to be carried out. Either side talks only to a process of its own
// user (the peer's credentials, SO_PEERCRED), in the frames of
// instance/instance_protocol.h.

#include "instance/instance_protocol.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pixvane {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // Connections kept waiting for their request at most; more are dropped
    // at once, the oldest first.
    static constexpr int kMostWaitingPeers = 8;
    // How long a connection may take to say what it wants.
    static constexpr int kPeerMilliseconds = 2000;
    // Commands being carried out or waiting their turn at most; more are
    // answered "busy".
    static constexpr int kMostPendingCommands = 64;
    // How long a command's caller may take to read its answer.
    static constexpr int kAnswerWriteMilliseconds = 10000;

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
    // The same without asking the running one to come forward: true when
    // another instance runs (commands are then for it), otherwise this one
    // now answers.
    bool anotherIsRunning();

    // The socket's path for this user and display: in $XDG_RUNTIME_DIR when
    // that is the user's own closed folder, otherwise in "pixvane-<uid>" of
    // the temporary folder, made (and kept) 0700 for the user. Empty when
    // neither can be had safely (the private name is another user's folder,
    // or a link).
    static QString keyForThisDisplay();

    // Sends a command to the instance running at the path and waits for its
    // answer; none when no instance runs there. Does not listen itself.
    std::optional<InstanceAnswer> ask(const InstanceRequest& request) const;

    // Answers the command `id` of commandRequested; once per command.
    void answer(std::uint64_t id, const InstanceAnswer& answer);

    // Connections accepted and still waiting for their request.
    int waitingPeers() const;
    // Commands handed out and not yet answered.
    int pendingCommands() const;

  signals:
    void activationRequested();
    // A command from the command line; answer it with answer(id, …).
    void commandRequested(std::uint64_t id, const pixvane::InstanceRequest& request);
    // The caller of command `id` has gone before its answer (Ctrl+C, a
    // killed script): nobody is waiting for it any more.
    void commandAbandoned(std::uint64_t id);

  private:
    struct Server;
    struct Peer;
    bool listen();
    void acceptPeers();
    // Reads what a waiting peer has sent; true when it is done with.
    bool readRequest(Peer& peer);
    void sweepPeers();
    void writeAnswer(std::uint64_t id);
    void watchCaller(std::uint64_t id);
    bool claim(bool askToComeForward);

    QString m_path;
    std::unique_ptr<Server> m_server;
};

}  // namespace pixvane
