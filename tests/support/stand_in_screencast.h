#pragma once

// A stand-in for the desktop portal's screen cast that behaves as
// xdg-desktop-portal 1.16 does: its methods exist only with the portal's
// signatures, it checks the types of the options it knows and refuses a
// cursor mode it does not offer or a restore token that is not a UUID, every
// answer comes as the Response signal of a request object under the caller's
// name after the method's reply, the new session's path comes as a string, a
// refused session is closed with its Closed signal, and the PipeWire remote
// is a real descriptor.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace pixvane {

inline const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// A stream of Start's answer: its PipeWire node and properties.
struct StreamEntry {
    uint node = 0;
    QVariantMap properties;
};
using StreamList = QList<StreamEntry>;

inline QDBusArgument& operator<<(QDBusArgument& argument, const StreamEntry& stream) {
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument& operator>>(const QDBusArgument& argument, StreamEntry& stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

}  // namespace pixvane

Q_DECLARE_METATYPE(pixvane::StreamEntry)

namespace pixvane {

// A (ii) as the portal puts it in a stream's properties.
inline QVariant intPair(int first, int second) {
    QDBusArgument argument;
    argument.beginStructure();
    argument << first << second;
    argument.endStructure();
    return QVariant::fromValue(argument);
}

inline QString objectPath(const char* kind, QString caller, const QString& token) {
    caller.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + caller +
           QLatin1Char('/') + token;
}

inline bool isUuid(const QString& text) { return text.size() == 36 && !QUuid::fromString(text).isNull(); }

// What one call carried.
struct Call {
    QString method;
    QString session;  // the session handle passed, if any
    QString parentWindow;
    QVariantMap options;
};

class StandInSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
  public:
    using QObject::QObject;
    std::atomic<int> closeCalls = 0;

  public slots:
    Q_SCRIPTABLE void Close() { ++closeCalls; }
};

class StandInScreenCast : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ availableCursorModes)
    Q_PROPERTY(uint version READ version)
  public:
    enum class State { None, Made, SourcesSelected, Started, Closed };

    StandInScreenCast() {
        qDBusRegisterMetaType<StreamEntry>();
        qDBusRegisterMetaType<StreamList>();
    }
    ~StandInScreenCast() override {
        if (keptEnd >= 0) {
            ::close(keptEnd);
        }
    }
    uint availableSourceTypes() {
        std::lock_guard<std::mutex> lock(mutex);
        return sourceTypes;
    }
    uint availableCursorModes() {
        std::lock_guard<std::mutex> lock(mutex);
        return cursorModes;
    }
    uint version() const { return 4; }  // as xdg-desktop-portal 1.16 says

    std::mutex mutex;
    // How the desktop behaves.
    uint sourceTypes = 1 | 2;
    uint cursorModes = 1 | 2 | 4;
    uint selectCode = 0;  // the user's answer in the dialogs
    uint startCode = 0;
    bool answersStart = true;
    bool givesStreams = true;
    std::uint32_t streamNode = 57;
    // Hands out a connection to a PipeWire daemon as the remote; without it,
    // one end of a socket pair of the stand-in's own.
    std::function<int()> pipeWireConnection;
    // What it saw and did.
    std::vector<Call> calls;
    State state = State::None;
    QString caller;
    QString sessionPath;
    QString tokenGiven;
    int keptEnd = -1;  // our end of the PipeWire remote
    StandInSession* session = new StandInSession(this);

    // The session's end, as the desktop announces it to its owner.
    void closeSession(const QDBusConnection& bus, const QString& path) {
        QString to;
        {
            std::lock_guard<std::mutex> lock(mutex);
            state = State::Closed;
            to = caller;
        }
        QDBusMessage closed = QDBusMessage::createTargetedSignal(
            to, path, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
        closed << QVariantMap();
        bus.send(closed);
    }

  public slots:
    Q_SCRIPTABLE QDBusObjectPath CreateSession(const QVariantMap& options) {
        if (!hasStringOptions(options, {"handle_token", "session_handle_token"})) {
            return {};
        }
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({QStringLiteral("CreateSession"), {}, {}, options});
        caller = message().service();
        sessionPath =
            objectPath("session", caller, options.value(QStringLiteral("session_handle_token")).toString());
        state = State::Made;
        connection().registerObject(sessionPath, session, QDBusConnection::ExportScriptableSlots);
        QVariantMap results;
        results.insert(QStringLiteral("session_handle"), sessionPath);  // a string, as the portal sends it
        return answerLater(options, 0, results, false);
    }

    Q_SCRIPTABLE QDBusObjectPath SelectSources(const QDBusObjectPath& sessionHandle,
                                               const QVariantMap& options) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({QStringLiteral("SelectSources"), sessionHandle.path(), {}, options});
        }
        if (!hasStringOptions(options, {"handle_token"}) || !knownOptionsFit(options)) {
            return {};
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (!inState(sessionHandle, State::Made)) {
            return {};
        }
        state = selectCode == 0 ? State::SourcesSelected : State::Closed;
        return answerLater(options, selectCode, {}, selectCode != 0);
    }

    Q_SCRIPTABLE QDBusObjectPath Start(const QDBusObjectPath& sessionHandle, const QString& parentWindow,
                                       const QVariantMap& options) {
        if (!hasStringOptions(options, {"handle_token"})) {
            return {};
        }
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({QStringLiteral("Start"), sessionHandle.path(), parentWindow, options});
        if (!inState(sessionHandle, State::SourcesSelected)) {
            return {};
        }
        const QString request = requestPath(options);
        if (!answersStart) {
            return QDBusObjectPath(request);
        }
        QVariantMap results;
        if (startCode == 0) {
            state = State::Started;
            StreamList streams;
            if (givesStreams) {
                QVariantMap properties;
                properties.insert(QStringLiteral("position"), intPair(1920, 0));
                properties.insert(QStringLiteral("size"), intPair(2560, 1440));
                properties.insert(QStringLiteral("source_type"), 1U);
                streams.append({streamNode, properties});
                results.insert(QStringLiteral("streams"), QVariant::fromValue(streams));
            }
            // Only a session asked to persist gets a token.
            if (persistMode != 0) {
                tokenGiven = QUuid::createUuid().toString(QUuid::WithoutBraces);
                results.insert(QStringLiteral("restore_token"), tokenGiven);
            }
        } else {
            state = State::Closed;
        }
        return answerLater(options, startCode, results, startCode != 0);
    }

    Q_SCRIPTABLE QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath& sessionHandle,
                                                            const QVariantMap& options) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({QStringLiteral("OpenPipeWireRemote"), sessionHandle.path(), {}, options});
        if (!inState(sessionHandle, State::Started)) {
            return {};
        }
        if (pipeWireConnection) {
            const int connection = pipeWireConnection();
            if (connection < 0) {
                sendErrorReply(QDBusError::Failed, QStringLiteral("no PipeWire"));
                return {};
            }
            const QDBusUnixFileDescriptor given(connection);
            ::close(connection);
            return given;
        }
        std::array<int, 2> ends{-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("socketpair"));
            return {};
        }
        keptEnd = ends[0];
        // The message carries a copy: ours closes here.
        const QDBusUnixFileDescriptor given(ends[1]);
        ::close(ends[1]);
        return given;
    }

  private:
    uint persistMode = 0;

    bool hasStringOptions(const QVariantMap& options, std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            const QVariant value = options.value(QLatin1String(key));
            if (value.metaType() != QMetaType::fromType<QString>() || value.toString().isEmpty()) {
                sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Missing or wrong %1").arg(key));
                return false;
            }
        }
        return true;
    }

    // The portal's checks of SelectSources' options, made before the
    // session changes, so that a refused call may be made again.
    bool knownOptionsFit(const QVariantMap& options) {
        const struct {
            const char* key;
            QMetaType type;
        } kinds[] = {
            {"types", QMetaType::fromType<uint>()},        {"multiple", QMetaType::fromType<bool>()},
            {"cursor_mode", QMetaType::fromType<uint>()},  {"restore_token", QMetaType::fromType<QString>()},
            {"persist_mode", QMetaType::fromType<uint>()},
        };
        for (const auto& kind : kinds) {
            const QVariant value = options.value(QLatin1String(kind.key));
            if (value.isValid() && value.metaType() != kind.type) {
                sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Wrong type of %1").arg(kind.key));
                return false;
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        const QVariant cursor = options.value(QStringLiteral("cursor_mode"));
        if (cursor.isValid() &&
            (qPopulationCount(cursor.toUInt()) != 1 || (cursor.toUInt() & cursorModes) == 0)) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Unavailable cursor mode"));
            return false;
        }
        const QVariant token = options.value(QStringLiteral("restore_token"));
        if (token.isValid() && !isUuid(token.toString())) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("Restore token is not a valid UUID string"));
            return false;
        }
        if (options.value(QStringLiteral("persist_mode")).toUInt() > 2) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Invalid persist mode"));
            return false;
        }
        persistMode = options.value(QStringLiteral("persist_mode")).toUInt();
        return true;
    }

    bool inState(const QDBusObjectPath& sessionHandle, State wanted) {
        if (sessionHandle.path() != sessionPath || state != wanted) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Invalid session"));
            return false;
        }
        return true;
    }

    QString requestPath(const QVariantMap& options) const {
        return objectPath("request", caller, options.value(QStringLiteral("handle_token")).toString());
    }

    // The answer follows the reply, as the real portal's does; a session
    // refused in a dialog is closed right after.
    QDBusObjectPath answerLater(const QVariantMap& options, uint code, const QVariantMap& results,
                                bool thenClose) {
        const QString request = requestPath(options);
        QDBusConnection bus = connection();
        const QString to = caller;
        const QString closing = sessionPath;
        QTimer::singleShot(0, this, [this, bus, to, request, code, results, thenClose, closing]() mutable {
            QDBusMessage response = QDBusMessage::createTargetedSignal(
                to, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << code << results;
            bus.send(response);
            if (thenClose) {
                closeSession(bus, closing);
            }
        });
        return QDBusObjectPath(request);
    }
};

}  // namespace pixvane
