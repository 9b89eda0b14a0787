#include "wayland/portal_screencast.h"

#include "wayland/portal_common.h"
#include "wayland/portal_response.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>

#include <utility>

namespace pixvane {

namespace {

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const char* const kResponseSlot = SLOT(onResponse(uint, QVariantMap));
const char* const kClosedSlot = SLOT(onClosed(QVariantMap));

// The portal's bits for what may be recorded and where the pointer goes.
constexpr uint kMonitor = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kCursorMetadata = 4;
// Kept until the user revokes it in the desktop's settings.
constexpr uint kPersistUntilRevoked = 2;

// A (ii) of a stream's properties.
std::optional<std::pair<int, int>> intPair(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(ii)")) {
        return std::nullopt;
    }
    int first = 0;
    int second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return std::make_pair(first, second);
}

struct Stream {
    quint32 node = 0;
    QVariantMap properties;
};

// The first of Start's streams, a(ua{sv}); none when there is none.
std::optional<Stream> firstStream(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(ua{sv})")) {
        return std::nullopt;
    }
    std::optional<Stream> first;
    argument.beginArray();
    while (!argument.atEnd()) {
        Stream stream;
        argument.beginStructure();
        argument >> stream.node >> stream.properties;
        argument.endStructure();
        if (!first) {
            first = std::move(stream);
        }
    }
    argument.endArray();
    return first;
}

// How a portal, or a service at its name, says that it has no such interface
// there; any other error means nobody answered as a portal.
bool isMissingInterface(const QString& error) {
    for (const QDBusError::ErrorType type :
         {QDBusError::UnknownInterface, QDBusError::UnknownObject, QDBusError::UnknownMethod,
          QDBusError::UnknownProperty, QDBusError::InvalidArgs}) {
        if (error == QDBusError::errorString(type)) {
            return true;
        }
    }
    return false;
}

// The portal names the session with a string, not an object path, an early
// mistake it keeps for compatibility; take either.
QString sessionHandle(const QVariantMap& results) {
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    return handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
               ? handle.value<QDBusObjectPath>().path()
               : handle.toString();
}

}  // namespace

PortalScreenCast::PortalScreenCast(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {}

PortalScreenCast::~PortalScreenCast() { close(); }

ScreenCastStart PortalScreenCast::start(const QString& restoreToken, Limits limits) {
    ScreenCastStart result;
    if (m_state != State::Idle) {
        // A portal session starts once; a recording under way goes on.
        result.why = QStringLiteral("这次屏幕共享已经用过了，录象需要新的会话。");
        return result;
    }
    m_state = State::Starting;
    m_limits = limits;
    if (!m_bus.isConnected()) {
        return fail(result, QStringLiteral("没有桌面会话总线，无法通过桌面门户录象。"));
    }

    // Asked one by one: a service at the portal's name may answer GetAll
    // for an interface it lacks with what it has of others.
    const auto property = [this](const char* name) {
        return portalProperty(m_bus, kScreenCast, QLatin1String(name), m_limits.answerMilliseconds);
    };
    const QDBusMessage version = property("version");
    if (version.type() != QDBusMessage::ReplyMessage) {
        return fail(
            result,
            isMissingInterface(version.errorName())
                ? QStringLiteral("这个桌面的门户不提供屏幕共享（ScreenCast），无法录象。")
                : QStringLiteral("这个桌面没有提供桌面门户，无法录象（%1）。").arg(version.errorMessage()));
    }
    // Properties of later versions of the interface are missing from
    // earlier ones: then nothing is known against a monitor.
    const auto value = [&property](const char* name) -> std::optional<uint> {
        const QDBusMessage reply = property(name);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return std::nullopt;
        }
        return qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toUInt();
    };
    const std::optional<uint> sourceTypes = value("AvailableSourceTypes");
    if (sourceTypes && (*sourceTypes & kMonitor) == 0) {
        return fail(result, QStringLiteral("这个桌面的门户不能共享整个显示器，无法录象。"));
    }
    const uint cursorModes = value("AvailableCursorModes").value_or(0);

    // Listened to before the session exists, so that its end cannot come
    // too soon to be heard.
    const QString sessionToken = newPortalToken();
    listenToSession(portalObjectPath(m_bus, QStringLiteral("session"), sessionToken));
    QVariantMap sessionOptions;
    sessionOptions.insert(QStringLiteral("session_handle_token"), sessionToken);
    Answer answer;
    Asked asked =
        ask(QStringLiteral("CreateSession"), {}, sessionOptions, m_limits.answerMilliseconds, answer);
    if (asked == Asked::Answered && answer.code == 0) {
        const QString made = sessionHandle(answer.results);
        if (!made.isEmpty()) {
            m_sessionMade = true;
            listenToSession(made);
        }
    }

    QVariantMap sourceOptions;
    sourceOptions.insert(QStringLiteral("types"), kMonitor);
    sourceOptions.insert(QStringLiteral("multiple"), false);
    sourceOptions.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
    if ((cursorModes & kCursorMetadata) != 0) {
        sourceOptions.insert(QStringLiteral("cursor_mode"), kCursorMetadata);
        result.pointer = ScreenCastPointer::Metadata;
    } else if ((cursorModes & kCursorEmbedded) != 0) {
        sourceOptions.insert(QStringLiteral("cursor_mode"), kCursorEmbedded);
        result.pointer = ScreenCastPointer::Embedded;
    }
    const QVariant session = QVariant::fromValue(QDBusObjectPath(m_session));
    if (asked == Asked::Answered && m_sessionMade) {
        QVariantMap withToken = sourceOptions;
        if (!restoreToken.isEmpty()) {
            withToken.insert(QStringLiteral("restore_token"), restoreToken);
        }
        asked =
            ask(QStringLiteral("SelectSources"), {session}, withToken, m_limits.dialogMilliseconds, answer);
        // A token the portal cannot read is refused before anything else
        // happens to the session: asking the user again beats no recording.
        if (asked == Asked::CallFailed && !restoreToken.isEmpty()) {
            asked = ask(QStringLiteral("SelectSources"), {session}, sourceOptions,
                        m_limits.dialogMilliseconds, answer);
        }
    }
    if (asked == Asked::Answered && answer.code == 0) {
        asked = ask(QStringLiteral("Start"), {session, QString()}, {}, m_limits.dialogMilliseconds, answer);
    }

    switch (asked) {
        case Asked::Answered:
            break;
        case Asked::CallFailed:
            return fail(result, QStringLiteral("桌面门户拒绝了录屏的请求：%1").arg(answer.error));
        case Asked::TimedOut:
            return fail(result, QStringLiteral("桌面门户没有及时回答，录象没有开始。"));
        case Asked::SessionClosed:
            return fail(result, QStringLiteral("桌面在录象开始之前结束了屏幕共享。"));
        case Asked::Cancelled:
            result.refused = true;
            return fail(result, QStringLiteral("录象在开始之前被取消了。"));
    }
    if (answer.code == 1) {
        result.refused = true;
        return fail(result, QStringLiteral("录象没有开始：在桌面的对话框中取消了屏幕共享。"));
    }
    if (answer.code != 0 || !m_sessionMade) {
        return fail(result,
                    QStringLiteral("桌面门户没有允许录屏（回答 %1），录象没有开始。").arg(answer.code));
    }
    const std::optional<Stream> stream = firstStream(answer.results.value(QStringLiteral("streams")));
    if (!stream) {
        return fail(result, QStringLiteral("桌面门户没有给出要录制的画面，录象没有开始。"));
    }
    result.nodeId = stream->node;
    if (const auto position = intPair(stream->properties.value(QStringLiteral("position")))) {
        result.position = QPoint(position->first, position->second);
    }
    if (const auto size = intPair(stream->properties.value(QStringLiteral("size")))) {
        result.size = QSize(size->first, size->second);
    }
    result.restoreToken = answer.results.value(QStringLiteral("restore_token")).toString();

    QDBusMessage open = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    open << session << QVariantMap();
    const QDBusMessage remote = m_bus.call(open, QDBus::Block, m_limits.answerMilliseconds);
    if (remote.type() == QDBusMessage::ReplyMessage) {
        result.pipeWire = qdbus_cast<QDBusUnixFileDescriptor>(remote.arguments().value(0));
    }
    if (!result.pipeWire.isValid()) {
        return fail(
            result,
            QStringLiteral("桌面门户没有给出 PipeWire 的连接，录象没有开始。%1").arg(remote.errorMessage()));
    }
    result.started = true;
    m_state = State::Recording;
    return result;
}

PortalScreenCast::Asked PortalScreenCast::ask(const QString& method, QVariantList arguments,
                                              QVariantMap options, int milliseconds, Answer& answer) {
    answer = Answer{};
    // Listened to before asking, so that the answer cannot come too soon.
    const QString token = newPortalToken();
    const QString request = portalObjectPath(m_bus, QStringLiteral("request"), token);
    PortalResponse catcher;
    m_bus.connect(kPortal, request, kPortalRequest, QStringLiteral("Response"), &catcher, kResponseSlot);

    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenCast, method);
    call.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_limits.answerMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_bus.disconnect(kPortal, request, kPortalRequest, QStringLiteral("Response"), &catcher,
                         kResponseSlot);
        answer.error = method + QStringLiteral("：") + reply.errorMessage();
        return Asked::CallFailed;
    }
    if (!catcher.response && m_state == State::Starting && !m_portalClosed) {
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &catcher.loop, &QEventLoop::quit);
        limit.start(milliseconds);
        m_waiting = &catcher.loop;
        catcher.loop.exec();
        m_waiting = nullptr;
    }
    m_bus.disconnect(kPortal, request, kPortalRequest, QStringLiteral("Response"), &catcher, kResponseSlot);
    if (catcher.response) {
        answer.code = *catcher.response;
        answer.results = catcher.results;
        return Asked::Answered;
    }
    if (m_portalClosed) {
        return Asked::SessionClosed;
    }
    if (m_state != State::Starting) {
        return Asked::Cancelled;
    }
    // Nobody answered: the dialog, if one is up, is of no use any more.
    m_bus.send(QDBusMessage::createMethodCall(kPortal, request, kPortalRequest, QStringLiteral("Close")));
    return Asked::TimedOut;
}

void PortalScreenCast::listenToSession(const QString& path) {
    if (path == m_session) {
        return;
    }
    if (!m_session.isEmpty()) {
        m_bus.disconnect(kPortal, m_session, kSession, QStringLiteral("Closed"), this, kClosedSlot);
    }
    m_session = path;
    m_bus.connect(kPortal, m_session, kSession, QStringLiteral("Closed"), this, kClosedSlot);
}

void PortalScreenCast::onClosed(const QVariantMap& /*details*/) {
    // The portal tells no reason (the details are empty): these are the
    // ways a desktop ends a session its user once allowed.
    m_portalClosed = true;
    if (m_state == State::Starting) {
        if (m_waiting != nullptr) {
            m_waiting->quit();
        }
        return;
    }
    if (m_state != State::Recording) {
        return;
    }
    endSession();
    emit ended(QStringLiteral("桌面结束了屏幕共享（在桌面上停止了共享，或者屏幕锁定了），录象已停止。"));
}

void PortalScreenCast::close() {
    if (m_waiting != nullptr) {
        m_waiting->quit();
    }
    endSession();
}

void PortalScreenCast::endSession() {
    m_state = State::Closed;
    if (m_session.isEmpty()) {
        return;
    }
    m_bus.disconnect(kPortal, m_session, kSession, QStringLiteral("Closed"), this, kClosedSlot);
    // Once the portal has closed it, the session's object is gone.
    if (m_sessionMade && !m_portalClosed) {
        m_bus.send(QDBusMessage::createMethodCall(kPortal, m_session, kSession, QStringLiteral("Close")));
    }
    m_session.clear();
}

ScreenCastStart PortalScreenCast::fail(ScreenCastStart& result, const QString& why) {
    endSession();
    result.started = false;
    result.why = why;
    result.nodeId = 0;
    result.restoreToken.clear();
    result.pipeWire = QDBusUnixFileDescriptor();
    return result;
}

}  // namespace pixvane
