// The portal's screen cast on a private session bus, against the stand-in
// portal of support/stand_in_screencast.h.
#include "wayland/portal_screencast.h"

#include "support/qt_printers.h"
#include "support/stand_in_portal_test.h"
#include "support/stand_in_screencast.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pixvane {
namespace {

// A value with its D-Bus type, which the portal checks: a uint sent as an
// int is refused.
QString typed(const QVariant& value) {
    // Gives, for example, "uint 1" for QVariant(1U) but "int 1" for QVariant(1), so comparing
    // these strings also checks the D-Bus type.
    return QStringLiteral("%1 %2").arg(QLatin1String(value.typeName()), value.toString());
}

// Each test registers `portal` and `other` on a private bus, then chooses with offer which one is
// published at the portal's name and path.
class PortalScreenCastTest : public StandInPortalTest {
  protected:
    void SetUp() override { startService({&portal, &other}); }

    // Lets every signal already sent reach the client: a call answered
    // after them comes after them.
    void settle() {
        // Messages from one sender arrive in order. So once the blocking Get returns, every signal
        // the portal emitted earlier is queued, and processEvents delivers it to the client's
        // slots.
        QTest::qWait(50);
        QDBusMessage get = QDBusMessage::createMethodCall(
            kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kScreenCast << QStringLiteral("version");
        client.call(get, QDBus::Block, 5000);
        QCoreApplication::processEvents();
    }

    // The list is copied under portal.mutex, because the portal records calls while answering the
    // bus, not on the test's own flow.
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
        // The search runs from the end, so a method called twice gives its latest options; a
        // method never called gives an empty map.
        for (auto call = made.rbegin(); call != made.rend(); ++call) {
            if (call->method == method) {
                return call->options;
            }
        }
        return {};
    }

    // Settings are changed under the same lock the portal reads them with.
    void configure(const std::function<void(StandInScreenCast&)>& change) {
        std::lock_guard<std::mutex> lock(portal.mutex);
        change(portal);
    }

    StandInScreenCast portal;
    OtherPortal other;
};

// The order of the handshake the client must make for one recording; CreateSession is the only
// call without a session handle.
const std::vector<QString> kWholeHandshake = {QStringLiteral("CreateSession"),
                                              QStringLiteral("SelectSources"), QStringLiteral("Start"),
                                              QStringLiteral("OpenPipeWireRemote")};

// Bytes written on one end of the remote arrive at the other.
void expectConnected(int ours, int theirs) {
    // Writes 7 bytes on one end and expects exactly those 7 from a single read on the other, in a
    // 16-byte buffer.
    ASSERT_EQ(::write(ours, "pixvane", 7), 7);
    std::array<char, 16> got{};
    ASSERT_EQ(::read(theirs, got.data(), got.size()), 7);
    EXPECT_EQ(QByteArray(got.data(), 7), QByteArray("pixvane"));
}

// The test runs twice. The second run passes the first run's token and expects a fresh token back.
// The calls are cleared before each run, so methods() sees only that run's handshake.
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
            // Every call after CreateSession must name the session CreateSession made.
            if (call.method != kWholeHandshake.front()) {
                EXPECT_EQ(call.session, session);
            }
        }
        const QVariantMap sources = optionsOf(QStringLiteral("SelectSources"));
        // Each option must arrive with its D-Bus type: unsigned for types, persist_mode and
        // cursor_mode, and boolean for multiple. restore_token is absent the first time.
        EXPECT_EQ(typed(sources.value(QStringLiteral("types"))), typed(QVariant(1U)));
        EXPECT_EQ(typed(sources.value(QStringLiteral("multiple"))), typed(QVariant(false)));
        EXPECT_EQ(typed(sources.value(QStringLiteral("persist_mode"))), typed(QVariant(2U)));
        EXPECT_EQ(typed(sources.value(QStringLiteral("cursor_mode"))), typed(QVariant(4U)));
        EXPECT_EQ(typed(sources.value(QStringLiteral("restore_token"))),
                  typed(again ? QVariant(kept) : QVariant()));
        // The third call is Start; it carries no parent window.
        EXPECT_EQ(calls()[2].parentWindow, QString());

        // These are the values the configured portal answers Start with.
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
        // The returned descriptor is checked in both directions against the end the portal kept.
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
        // The counter is reset so the second run counts its own Close.
        portal.session->closeCalls = 0;
        EXPECT_EQ(ended.size(), 0);
    }
}

// `available` is the portal's cursor-mode bitmask. 4 is asked whenever offered and gives Metadata;
// otherwise 2 gives Embedded. With only 1, cursor_mode is left out and the pointer is Hidden.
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

// The portal answers the unknown token by failing the first SelectSources. The client repeats
// SelectSources without the token, with persist_mode still 2, giving 5 calls. A new token still
// comes back.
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

// A cancelled SelectSources stops after 2 calls; a failed Start stops after 3. Only code 1 counts
// as refused by the user; code 2 and an answer without streams are failures with a reason.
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

// Before any call, the client checks that a portal exists, that it offers screen casts, and its
// source types. A portal offering only 2 for windows is refused without asking anything.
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
        // The path is freed so the next case can publish a different object, or none.
        service.unregisterObject(kPortalPath);
    }
}

// Start is never answered. In the first round, the 300 ms limit runs out. In the second, the 60 s
// limit is long, and the program closes the cast itself. Either way, exactly one Close reaches the
// session. Only the program's own close counts as refused.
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
                // The timer fires every 10 ms but closes only once Start has been called, which is
                // the moment the user would be looking at the dialog.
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
    // The end is signalled once, with a reason, and recording stops.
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
