#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace pixvane {

// Where the pointer is in what the desktop streams.
enum class ScreenCastPointer {
    Hidden,    // nowhere: the desktop offers neither of the others
    Embedded,  // drawn into each picture
    Metadata,  // beside the pictures, for the recorder to draw
};

// What the desktop handed over for recording one monitor.
struct ScreenCastStart {
    bool started = false;
    // The user said no in the desktop's dialog, or the program called
    // close() before the desktop answered: nothing went wrong.
    bool refused = false;
    QString why;  // in the program's language, when not started

    quint32 nodeId = 0;  // the PipeWire stream of the monitor
    // In the desktop's own coordinates, which need not be pixels; only when
    // the desktop says.
    std::optional<QPoint> position;
    std::optional<QSize> size;
    ScreenCastPointer pointer = ScreenCastPointer::Hidden;
    // For the next recording, so that the desktop need not ask again. The
    // one passed in is used up either way: empty means keep none.
    QString restoreToken;
    // The PipeWire connection on which the stream is reached, ours to keep.
    // pw_context_connect_fd() takes its descriptor over: hand it a dup.
    QDBusUnixFileDescriptor pipeWire;
};

// One recording of a monitor through the desktop portal (org.freedesktop.
// portal.ScreenCast), the way a Wayland desktop lets a program see its
// screen: a session is made, the desktop lets the user pick the monitor (or
// recalls an earlier choice from a restore token), and PipeWire carries the
// pictures. Good for one start(); a new recording takes a new object.
class PortalScreenCast : public QObject {
    Q_OBJECT
  public:
    // How long each answer may take. The desktop's dialog waits on the user,
    // who may be slow to choose; the other answers come from programs.
    struct Limits {
        int answerMilliseconds = 5000;
        int dialogMilliseconds = 5 * 60 * 1000;
    };

    explicit PortalScreenCast(const QDBusConnection& bus, QObject* parent = nullptr);
    // Closes the session, which ends the desktop's sharing.
    ~PortalScreenCast() override;

    // Asks for one monitor, with the pointer as metadata where the desktop
    // offers that, permissions kept until the user revokes them, and
    // `restoreToken` (empty for none) to skip the dialog. Waits for each
    // answer in a local event loop, so other events are handled meanwhile.
    // A token the desktop refuses outright is dropped and the user is asked.
    ScreenCastStart start(const QString& restoreToken, Limits limits);
    ScreenCastStart start(const QString& restoreToken) { return start(restoreToken, Limits{}); }

    // Ends the session, so that the desktop stops sharing; during start() it
    // also gives up waiting. Once the session has ended, by this or by the
    // desktop, it does nothing.
    void close();

    // Between a successful start() and the session's end.
    bool isRecording() const { return m_state == State::Recording; }

  signals:
    // The desktop ended the session of a started recording (the user
    // stopped sharing from the desktop, the screen was locked); `why` in the
    // program's language. Not emitted for close().
    void ended(const QString& why);

  private slots:
    void onClosed(const QVariantMap& details);

  private:
    enum class State { Idle, Starting, Recording, Closed };
    enum class Asked { Answered, CallFailed, TimedOut, SessionClosed, Cancelled };
    struct Answer {
        uint code = 2;
        QVariantMap results;
        QString error;  // of the call itself, when it failed
    };

    Asked ask(const QString& method, QVariantList arguments, QVariantMap options, int milliseconds,
              Answer& answer);
    void listenToSession(const QString& path);
    void endSession();
    ScreenCastStart fail(ScreenCastStart& result, const QString& why);

    QDBusConnection m_bus;
    State m_state = State::Idle;
    QString m_session;           // whose Closed we listen to
    bool m_sessionMade = false;  // the portal said it made it
    bool m_portalClosed = false;
    QEventLoop* m_waiting = nullptr;  // while an answer is awaited
    Limits m_limits;
};

}  // namespace pixvane
