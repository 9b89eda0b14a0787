// The portal's screen cast on a private session bus, against a stand-in
// portal that behaves as xdg-desktop-portal 1.16 does: its methods exist
// only with the portal's signatures, it checks the types of the options it
// knows and refuses a cursor mode it does not offer or a restore token that
// is not a UUID, every answer comes as the Response signal of a request
// object under the caller's name after the method's reply, the new session's
// path comes as a string, a refused session is closed with its Closed
// signal, and the PipeWire remote is a real descriptor.
#include "wayland/portal_screencast.h"
#include "support/private_session_bus.h"
#include "support/qt_printers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pixvane {
namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// A stream of Start's answer: its PipeWire node and properties.
struct StreamEntry {
    uint node = 0;
    QVariantMap properties;
};
using StreamList = QList<StreamEntry>;

QDBusArgument& operator<<(QDBusArgument& argument, const StreamEntry& stream) {
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, StreamEntry& stream) {
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}

}  // namespace
}  // namespace pixvane

Q_DECLARE_METATYPE(pixvane::StreamEntry)

namespace pixvane {
namespace {

// A (ii) as the portal puts it in a stream's properties.
QVariant intPair(int first, int second) {
    QDBusArgument argument;
    argument.beginStructure();
    argument << first << second;
    argument.endStructure();
    return QVariant::fromValue(argument);
}

QString objectPath(const char* kind, QString caller, const QString& token) {
    caller.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + caller +
           QLatin1Char('/') + token;
}

// A value with its D-Bus type, which the portal checks: a uint sent as an
// int is refused.
QString typed(const QVariant& value) {
    return QStringLiteral("%1 %2").arg(QLatin1String(value.typeName()), value.toString());
}

bool isUuid(const QString& text) { return text.size() == 36 && !QUuid::fromString(text).isNull(); }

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
                streams.append({57, properties});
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

// A portal whose desktop implements other portals but not this one.
class OtherPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
  public:
    uint version() const { return 2; }
};

class PortalScreenCastTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The portal answers on a thread of its own: the client asks with
        // blocking calls.
        serviceThread.start();
        portal.moveToThread(&serviceThread);
        other.moveToThread(&serviceThread);
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        client = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
        service = QDBusConnection::connectToBus(bus.address, QStringLiteral("service"));
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(service.isConnected());
    }

    void TearDown() override {
        service.unregisterService(kPortal);
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QThread* testThread = QThread::currentThread();
        QMetaObject::invokeMethod(
            &portal,
            [&] {
                portal.moveToThread(testThread);
                other.moveToThread(testThread);
            },
            Qt::BlockingQueuedConnection);
        serviceThread.quit();
        serviceThread.wait();
    }

    bool offer(QObject* object) {
        return service.registerObject(
                   kPortalPath, object,
                   QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties) &&
               service.registerService(kPortal);
    }

    // Lets every signal already sent reach the client: a call answered
    // after them comes after them.
    void settle() {
        QTest::qWait(50);
        QDBusMessage get = QDBusMessage::createMethodCall(
            kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kScreenCast << QStringLiteral("version");
        client.call(get, QDBus::Block, 5000);
        QCoreApplication::processEvents();
    }

    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(portal.mutex);
        return portal.calls;
    }

    std::vector<QString> methods() {
        std::vector<QString> names;
        for (const Call& call : calls()) {
            names.push_back(call.method);
        }
        return names;
    }

    // The options of the last call of `method`.
    QVariantMap optionsOf(const QString& method) {
        const std::vector<Call> made = calls();
        for (auto call = made.rbegin(); call != made.rend(); ++call) {
            if (call->method == method) {
                return call->options;
            }
        }
        return {};
    }

    void configure(const std::function<void(StandInScreenCast&)>& change) {
        std::lock_guard<std::mutex> lock(portal.mutex);
        change(portal);
    }

    PrivateSessionBus bus;
    QDBusConnection client{QString()};
    QDBusConnection service{QString()};
    QThread serviceThread;
    StandInScreenCast portal;
    OtherPortal other;
};

const std::vector<QString> kWholeHandshake = {QStringLiteral("CreateSession"),
                                              QStringLiteral("SelectSources"), QStringLiteral("Start"),
                                              QStringLiteral("OpenPipeWireRemote")};

// Bytes written on one end of the remote arrive at the other.
void expectConnected(int ours, int theirs) {
    ASSERT_EQ(::write(ours, "pixvane", 7), 7);
    std::array<char, 16> got{};
    ASSERT_EQ(::read(theirs, got.data(), got.size()), 7);
    EXPECT_EQ(QByteArray(got.data(), 7), QByteArray("pixvane"));
}

TEST_F(PortalScreenCastTest, OneMonitorIsAskedForAndHandedOverWithTheTokenForNextTime) {
    ASSERT_TRUE(offer(&portal));
    QString kept;
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "with the token of the first time" : "the first time");
        configure([](StandInScreenCast& p) { p.calls.clear(); });
        PortalScreenCast cast(client);
        QSignalSpy ended(&cast, &PortalScreenCast::ended);
        const ScreenCastStart start = cast.start(kept);
        ASSERT_TRUE(start.started) << start.why.toStdString();
        EXPECT_FALSE(start.refused);
        EXPECT_TRUE(cast.isRecording());
        EXPECT_EQ(methods(), kWholeHandshake);

        QString session;
        {
            std::lock_guard<std::mutex> lock(portal.mutex);
            session = portal.sessionPath;
            EXPECT_EQ(start.restoreToken, portal.tokenGiven);
        }
        for (const Call& call : calls()) {
            SCOPED_TRACE(call.method.toStdString());
            if (call.method != kWholeHandshake.front()) {
                EXPECT_EQ(call.session, session);
            }
        }
        const QVariantMap sources = optionsOf(QStringLiteral("SelectSources"));
        EXPECT_EQ(typed(sources.value(QStringLiteral("types"))), typed(QVariant(1U)));
        EXPECT_EQ(typed(sources.value(QStringLiteral("multiple"))), typed(QVariant(false)));
        EXPECT_EQ(typed(sources.value(QStringLiteral("persist_mode"))), typed(QVariant(2U)));
        EXPECT_EQ(typed(sources.value(QStringLiteral("cursor_mode"))), typed(QVariant(4U)));
        EXPECT_EQ(typed(sources.value(QStringLiteral("restore_token"))),
                  typed(again ? QVariant(kept) : QVariant()));
        EXPECT_EQ(calls()[2].parentWindow, QString());

        EXPECT_EQ(start.nodeId, 57U);
        EXPECT_EQ(start.position, QPoint(1920, 0));
        EXPECT_EQ(start.size, QSize(2560, 1440));
        EXPECT_EQ(start.pointer, ScreenCastPointer::Metadata);
        ASSERT_TRUE(start.pipeWire.isValid());
        int theirs = -1;
        {
            std::lock_guard<std::mutex> lock(portal.mutex);
            theirs = portal.keptEnd;
        }
        expectConnected(start.pipeWire.fileDescriptor(), theirs);
        expectConnected(theirs, start.pipeWire.fileDescriptor());
        // Each token is used once: the next recording passes the new one.
        EXPECT_NE(start.restoreToken, kept);
        kept = start.restoreToken;

        // Ending it ourselves closes the session once, however often asked.
        cast.close();
        cast.close();
        settle();
        EXPECT_FALSE(cast.isRecording());
        EXPECT_EQ(portal.session->closeCalls.load(), 1);
        portal.session->closeCalls = 0;
        EXPECT_EQ(ended.size(), 0);
    }
}

TEST_F(PortalScreenCastTest, ThePointerGoesWhereTheDesktopCanPutIt) {
    ASSERT_TRUE(offer(&portal));
    const struct {
        uint available;
        std::optional<uint> asked;  // the cursor_mode passed, if any
        ScreenCastPointer pointer;
    } cases[] = {
        {1 | 2 | 4, 4U, ScreenCastPointer::Metadata},
        {4, 4U, ScreenCastPointer::Metadata},
        {1 | 2, 2U, ScreenCastPointer::Embedded},
        {1, std::nullopt, ScreenCastPointer::Hidden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.available);
        configure([&](StandInScreenCast& p) { p.cursorModes = c.available; });
        PortalScreenCast cast(client);
        const ScreenCastStart start = cast.start({});
        EXPECT_TRUE(start.started) << start.why.toStdString();
        EXPECT_EQ(start.pointer, c.pointer);
        const QVariant asked =
            optionsOf(QStringLiteral("SelectSources")).value(QStringLiteral("cursor_mode"));
        EXPECT_EQ(typed(asked), typed(c.asked ? QVariant(*c.asked) : QVariant()));
    }
}

TEST_F(PortalScreenCastTest, ATokenTheDesktopRefusesIsDroppedAndTheUserAskedAgain) {
    ASSERT_TRUE(offer(&portal));
    PortalScreenCast cast(client);
    const ScreenCastStart start = cast.start(QStringLiteral("edited-by-hand"));
    ASSERT_TRUE(start.started) << start.why.toStdString();
    const std::vector<Call> made = calls();
    ASSERT_EQ(made.size(), 5U);
    EXPECT_EQ(made[1].method, QStringLiteral("SelectSources"));
    EXPECT_EQ(typed(made[1].options.value(QStringLiteral("restore_token"))),
              typed(QStringLiteral("edited-by-hand")));
    EXPECT_EQ(made[2].method, QStringLiteral("SelectSources"));
    EXPECT_FALSE(made[2].options.contains(QStringLiteral("restore_token")));
    EXPECT_EQ(typed(made[2].options.value(QStringLiteral("persist_mode"))), typed(2U));
    EXPECT_FALSE(start.restoreToken.isEmpty());
}

TEST_F(PortalScreenCastTest, WhenTheDesktopHandsNoMonitorOverTheReasonIsSaid) {
    ASSERT_TRUE(offer(&portal));
    const struct {
        const char* what;
        uint selectCode;
        uint startCode;
        bool givesStreams;
        bool refused;
        const char* why;  // part of the reason
        std::size_t calls;
    } cases[] = {
        {"the user cancels choosing a monitor", 1, 0, true, true, "取消", 2},
        {"the user cancels sharing", 0, 1, true, true, "取消", 3},
        {"the desktop fails", 0, 2, true, false, "没有允许", 3},
        {"an answer without streams", 0, 0, false, false, "没有给出要录制的画面", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configure([&](StandInScreenCast& p) {
            p.calls.clear();
            p.selectCode = c.selectCode;
            p.startCode = c.startCode;
            p.givesStreams = c.givesStreams;
        });
        PortalScreenCast cast(client);
        QSignalSpy ended(&cast, &PortalScreenCast::ended);
        const ScreenCastStart start = cast.start({});
        EXPECT_FALSE(start.started);
        EXPECT_EQ(start.refused, c.refused);
        EXPECT_TRUE(start.why.contains(QString::fromUtf8(c.why))) << start.why.toStdString();
        EXPECT_FALSE(start.pipeWire.isValid());
        EXPECT_TRUE(start.restoreToken.isEmpty());
        EXPECT_FALSE(cast.isRecording());
        EXPECT_EQ(calls().size(), c.calls);
        // The desktop's closing of a session that never started ends no
        // recording.
        settle();
        EXPECT_EQ(ended.size(), 0);
    }
}

TEST_F(PortalScreenCastTest, WithoutThePortalsScreenCastNothingIsAsked) {
    struct Case {
        const char* what;
        QObject* portal;  // at the portal's name and path, if any
        uint sourceTypes;
        const char* why;  // part of the reason
    };
    const Case cases[] = {
        {"no portal on the bus", nullptr, 0, "没有提供桌面门户"},
        {"a portal without screen casts", &other, 0, "不提供屏幕共享"},
        {"a portal sharing windows only", &portal, 2, "不能共享整个显示器"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configure([&](StandInScreenCast& p) { p.sourceTypes = c.sourceTypes; });
        if (c.portal != nullptr) {
            ASSERT_TRUE(offer(c.portal));
        }
        PortalScreenCast cast(client);
        const ScreenCastStart start = cast.start({});
        EXPECT_FALSE(start.started);
        EXPECT_FALSE(start.refused);
        EXPECT_TRUE(start.why.contains(QString::fromUtf8(c.why))) << start.why.toStdString();
        EXPECT_TRUE(calls().empty());
        service.unregisterObject(kPortalPath);
    }
}

TEST_F(PortalScreenCastTest, WhenNoAnswerComesTheSessionIsClosed) {
    ASSERT_TRUE(offer(&portal));
    configure([](StandInScreenCast& p) { p.answersStart = false; });
    for (const bool byUs : {false, true}) {
        SCOPED_TRACE(byUs ? "the program gives up" : "the time runs out");
        configure([](StandInScreenCast& p) { p.calls.clear(); });
        portal.session->closeCalls = 0;
        PortalScreenCast cast(client);
        // The program's own stop, once the dialog is up.
        QTimer stopper;
        if (byUs) {
            QObject::connect(&stopper, &QTimer::timeout, [&] {
                if (methods().size() == 3) {
                    cast.close();
                }
            });
            stopper.start(10);
        }
        const ScreenCastStart start = cast.start({}, PortalScreenCast::Limits{5000, byUs ? 60000 : 300});
        EXPECT_FALSE(start.started);
        EXPECT_EQ(start.refused, byUs);
        EXPECT_TRUE(start.why.contains(byUs ? QStringLiteral("取消") : QStringLiteral("没有及时回答")))
            << start.why.toStdString();
        settle();
        EXPECT_EQ(portal.session->closeCalls.load(), 1);
    }
}

TEST_F(PortalScreenCastTest, TheDesktopEndingTheSessionEndsTheRecordingOnce) {
    ASSERT_TRUE(offer(&portal));
    PortalScreenCast cast(client);
    QSignalSpy ended(&cast, &PortalScreenCast::ended);
    ASSERT_TRUE(cast.start({}).started);
    QString session;
    {
        std::lock_guard<std::mutex> lock(portal.mutex);
        session = portal.sessionPath;
    }

    // Another session's end is not ours.
    portal.closeSession(service, session + QStringLiteral("x"));
    settle();
    EXPECT_EQ(ended.size(), 0);
    EXPECT_TRUE(cast.isRecording());

    portal.closeSession(service, session);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_FALSE(cast.isRecording());
    EXPECT_TRUE(ended.at(0).at(0).toString().contains(QStringLiteral("结束了屏幕共享")))
        << ended.at(0).at(0).toString().toStdString();

    // Its session is gone: closing it is left alone, and so is a second end.
    cast.close();
    cast.close();
    portal.closeSession(service, session);
    settle();
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(portal.session->closeCalls.load(), 0);
}

}  // namespace
}  // namespace pixvane

#include "portal_screencast_test.moc"
