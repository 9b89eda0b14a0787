#pragma once

#include <QObject>

class QSocketNotifier;

namespace pixvane {

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) as a
// Qt signal on the user-interface thread, so that the program ends the way
// its exit command does: a running recording is finished first. A second
// signal of these ends the process at once, for when finishing hangs.
// One per process.
class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  signals:
    void received(int signal);

  private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace pixvane
