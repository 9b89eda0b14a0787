// The portal's global shortcuts on a private session bus, against a
// stand-in portal that behaves as xdg-desktop-portal does: its methods
// exist only with the portal's signatures, every answer comes as the
// Response signal of a request object under the caller's name, the new
// session's path comes as a string, and Activated goes to the session's
// owner only.
#include "wayland/portal_shortcuts.h"

#include "support/stand_in_portal_test.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace pixvane {
namespace {

using Shortcut = std::pair<QString, QVariantMap>;
using ShortcutList = QList<Shortcut>;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// Where the portal puts a request or session object of `caller`.
QString objectPath(const char* kind, QString caller, const QString& token) {
    caller.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + caller +
           QLatin1Char('/') + token;
}

// Description and preferred trigger of each shortcut id one BindShortcuts carried.
using Bound = std::map<QString, std::pair<QString, QString>>;

struct Bind {
    QString session;
    Bound shortcuts;
};

class StandInSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
  public:
    using QObject::QObject;
    std::atomic<bool> closed = false;

  public slots:
    Q_SCRIPTABLE void Close() { closed = true; }
};

class StandInShortcuts : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
  public:
    StandInShortcuts() {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<ShortcutList>();
        // The name BindShortcuts spells its parameter with.
        qRegisterMetaType<ShortcutList>("ShortcutList");
    }
    // A portal still starting: the answer waits until the test lets it go
    // (at most ten seconds).
    uint version() const {
        for (int i = 0; i < 1000 && starting; ++i) {
            QThread::msleep(10);
        }
        return 1;
    }
    std::atomic<bool> starting{false};

    std::mutex mutex;
    std::vector<QVariantMap> sessionOptions;  // of every CreateSession
    QString sessionPath;
    std::vector<Bind> binds;
    int bindsAnswered = 0;
    StandInSession* session = new StandInSession(this);

  public slots:
    Q_SCRIPTABLE QDBusObjectPath CreateSession(const QVariantMap& options) {
        const QString caller = message().service();
        const QString request =
            objectPath("request", caller, options.value(QStringLiteral("handle_token")).toString());
        const QString made =
            objectPath("session", caller, options.value(QStringLiteral("session_handle_token")).toString());
        {
            std::lock_guard<std::mutex> lock(mutex);
            sessionOptions.push_back(options);
            sessionPath = made;
        }
        connection().registerObject(made, session, QDBusConnection::ExportScriptableSlots);
        QVariantMap results;
        results.insert(QStringLiteral("session_handle"), made);  // a string, as the portal sends it
        answerLater(caller, request, results, nullptr);
        return QDBusObjectPath(request);
    }

    Q_SCRIPTABLE QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionHandle,
                                               const ShortcutList& shortcuts, const QString& /*parentWindow*/,
                                               const QVariantMap& options) {
        const QString caller = message().service();
        Bind bind{sessionHandle.path(), {}};
        ShortcutList shown;
        for (const auto& [id, details] : shortcuts) {
            // The portal passes on only these two keys, and only as strings.
            const QVariant description = details.value(QStringLiteral("description"));
            const QVariant trigger = details.value(QStringLiteral("preferred_trigger"));
            if (id.isEmpty() || description.metaType() != QMetaType::fromType<QString>() ||
                trigger.metaType() != QMetaType::fromType<QString>()) {
                sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Bad shortcut"));
                return {};
            }
            bind.shortcuts[id] = {description.toString(), trigger.toString()};
            QVariantMap answer;
            answer.insert(QStringLiteral("description"), description);
            answer.insert(QStringLiteral("trigger_description"), trigger);
            shown.append({id, answer});
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (sessionHandle.path() != sessionPath) {
                sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Invalid session"));
                return {};
            }
            binds.push_back(bind);
        }
        const QString request =
            objectPath("request", caller, options.value(QStringLiteral("handle_token")).toString());
        QVariantMap results;
        results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(shown));
        answerLater(caller, request, results, &bindsAnswered);
        return QDBusObjectPath(request);
    }

  private:
    // The answer follows the reply, as the real portal's does.
    void answerLater(const QString& caller, const QString& request, const QVariantMap& results,
                     int* answered) {
        QDBusConnection bus = connection();
        QTimer::singleShot(0, this, [this, bus, caller, request, results, answered]() mutable {
            QDBusMessage signal = QDBusMessage::createTargetedSignal(
                caller, request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            signal << 0U << results;
            bus.send(signal);
            if (answered != nullptr) {
                std::lock_guard<std::mutex> lock(mutex);
                ++*answered;
            }
        });
    }
};

struct Key {
    QString name;
    QString description;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString trigger;  // as the portal is to get it
};

const std::vector<Key> kKeys = {
    {QStringLiteral("capture-full-screen"), QStringLiteral("全屏截图"), Qt::Key_F9,
     Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("CTRL+SHIFT+F9")},
    {QStringLiteral("capture-window"), QStringLiteral("窗口截图"), Qt::Key_F10, Qt::NoModifier,
     QStringLiteral("F10")},
    {QStringLiteral("capture-region"), QStringLiteral("选区截图"), Qt::Key_F12, Qt::AltModifier,
     QStringLiteral("ALT+F12")},
    {QStringLiteral("stop-recording"), QStringLiteral("终止录象"), Qt::Key_F8,
     Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("CTRL+ALT+SHIFT+F8")},
};

Bound boundOf(const std::vector<Key>& keys) {
    Bound bound;
    for (const Key& key : keys) {
        bound[key.name] = {key.description, key.trigger};
    }
    return bound;
}

class PortalShortcutsTest : public StandInPortalTest {
  protected:
    void SetUp() override { startService({&portal, &other}); }

    // What the portal says when the desktop reports a key of `session`.
    void activate(const QString& name, QString session = {}) {
        if (session.isEmpty()) {
            std::lock_guard<std::mutex> lock(portal.mutex);
            session = portal.sessionPath;
        }
        QDBusMessage signal = QDBusMessage::createTargetedSignal(client.baseService(), kPortalPath,
                                                                 kShortcuts, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << name << qulonglong{1234} << QVariantMap();
        service.send(signal);
    }

    bool waitForBinds(std::size_t count) {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(portal.mutex);
                return portal.binds.size() >= count && portal.bindsAnswered >= static_cast<int>(count);
            },
            10000);
    }

    // Gives the client time to act on the answers it has, then makes sure
    // all it sent has reached the portal: calls from one connection are
    // handled in order.
    void settle() {
        QTest::qWait(100);
        QDBusMessage get = QDBusMessage::createMethodCall(
            kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kShortcuts << QStringLiteral("version");
        EXPECT_EQ(client.call(get, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    }

    std::vector<Bind> binds() {
        std::lock_guard<std::mutex> lock(portal.mutex);
        return portal.binds;
    }

    StandInShortcuts portal;
    OtherPortal other;
};

std::vector<int> pressesOf(const QSignalSpy& spy) {
    std::vector<int> presses;
    for (const QList<QVariant>& arguments : spy) {
        presses.push_back(arguments.at(0).toInt());
    }
    return presses;
}

TEST_F(PortalShortcutsTest, TheOperationsAreBoundAsOneSetInANewSessionAndTheirPressesArrive) {
    ASSERT_TRUE(offer(&portal));
    EXPECT_TRUE(PortalShortcuts::isOffered(client));
    auto shortcuts = std::make_unique<PortalShortcuts>(client);
    ASSERT_TRUE(QTest::qWaitFor([&shortcuts] { return shortcuts->systemKeysKnown(); }, 5000));
    EXPECT_TRUE(shortcuts->takesSystemKeys());
    QSignalSpy spy(shortcuts.get(), &HotkeySource::pressed);

    // No session before there is a key to bind: a command-line run, which
    // binds none, leaves the desktop alone.
    settle();
    {
        std::lock_guard<std::mutex> lock(portal.mutex);
        EXPECT_TRUE(portal.sessionOptions.empty());
    }
    // The keys that matter only during a selection stay with the window.
    EXPECT_EQ(shortcuts->registerHotkey(Qt::Key_Escape), 0);
    std::vector<int> identifiers;
    for (const Key& key : kKeys) {
        identifiers.push_back(
            shortcuts->registerNamedHotkey(key.name, key.description, key.key, key.modifiers));
        EXPECT_NE(identifiers.back(), 0) << key.name.toStdString();
    }
    EXPECT_EQ(std::set<int>(identifiers.begin(), identifiers.end()).size(), identifiers.size());

    ASSERT_TRUE(waitForBinds(1));
    settle();
    QString session;
    {
        std::lock_guard<std::mutex> lock(portal.mutex);
        ASSERT_EQ(portal.sessionOptions.size(), 1U);
        for (const char* token : {"handle_token", "session_handle_token"}) {
            const QVariant value = portal.sessionOptions[0].value(QLatin1String(token));
            EXPECT_EQ(value.metaType(), QMetaType::fromType<QString>()) << token;
            EXPECT_FALSE(value.toString().isEmpty()) << token;
        }
        session = portal.sessionPath;
    }
    const std::vector<Bind> made = binds();
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made[0].session, session);
    EXPECT_EQ(made[0].shortcuts, boundOf(kKeys));

    // Keys of another session and names we never registered reach nobody.
    activate(kKeys[0].name, kPortalPath + QStringLiteral("/session/1_99/other"));
    activate(QStringLiteral("capture-everything"));
    std::vector<int> expected;
    for (std::size_t i = kKeys.size(); i-- > 0;) {
        activate(kKeys[i].name);
        expected.push_back(identifiers[i]);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.size() >= static_cast<int>(expected.size()); }, 10000));
    EXPECT_EQ(pressesOf(spy), expected);

    shortcuts.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.session->closed.load(); }, 10000));
}

// On a login's first start the portal takes its time: nothing waits for it,
// and the keys registered meanwhile are bound once it has answered.
TEST_F(PortalShortcutsTest, APortalStillStartingHoldsNothingUpAndGetsTheKeysOnceItAnswers) {
    portal.starting = true;
    ASSERT_TRUE(offer(&portal));
    PortalShortcuts shortcuts(client, 5000);
    // This thread runs on while the portal has not answered: it is this
    // thread that lets the portal answer.
    EXPECT_FALSE(shortcuts.systemKeysKnown());
    const int identifier =
        shortcuts.registerNamedHotkey(kKeys[0].name, kKeys[0].description, kKeys[0].key, kKeys[0].modifiers);
    EXPECT_NE(identifier, 0) << "taken while the answer is awaited";
    QSignalSpy settled(&shortcuts, &HotkeySource::systemKeysSettled);
    portal.starting = false;
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_TRUE(shortcuts.takesSystemKeys());
    ASSERT_TRUE(waitForBinds(1));
    EXPECT_EQ(binds().front().shortcuts, boundOf({kKeys[0]}));
}

TEST_F(PortalShortcutsTest, AKeyChosenAgainReplacesTheOldOneAndReleasingTheOldIdentifierKeepsIt) {
    ASSERT_TRUE(offer(&portal));
    PortalShortcuts shortcuts(client);
    QSignalSpy spy(&shortcuts, &HotkeySource::pressed);
    std::map<QString, int> identifiers;
    for (const Key& key : kKeys) {
        identifiers[key.name] =
            shortcuts.registerNamedHotkey(key.name, key.description, key.key, key.modifiers);
    }
    ASSERT_TRUE(waitForBinds(1));

    // As the program changes a key: the new one first, then the old one
    // given back, in one turn of the event loop.
    std::vector<Key> keys = kKeys;
    Key& region = keys[2];
    region.key = Qt::Key_F11;
    region.modifiers = Qt::AltModifier | Qt::ShiftModifier;
    region.trigger = QStringLiteral("ALT+SHIFT+F11");
    const int newRegion =
        shortcuts.registerNamedHotkey(region.name, region.description, region.key, region.modifiers);
    ASSERT_NE(newRegion, 0);
    EXPECT_NE(newRegion, identifiers[region.name]);
    shortcuts.releaseHotkey(identifiers[region.name]);

    ASSERT_TRUE(waitForBinds(2));
    settle();
    std::vector<Bind> made = binds();
    ASSERT_EQ(made.size(), 2U);
    EXPECT_EQ(made[1].shortcuts, boundOf(keys));

    activate(region.name);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(pressesOf(spy), std::vector<int>{newRegion});

    // Giving a key back for good takes it out of the set.
    shortcuts.releaseHotkey(identifiers[keys[1].name]);
    keys.erase(keys.begin() + 1);
    ASSERT_TRUE(waitForBinds(3));
    made = binds();
    EXPECT_EQ(made.back().shortcuts, boundOf(keys));
}

TEST_F(PortalShortcutsTest, WithoutThePortalsGlobalShortcutsNoKeyIsTaken) {
    struct Case {
        const char* what;
        QObject* portal;  // at the portal's name and path, if any
    };
    const Case cases[] = {
        {"no portal on the bus", nullptr},
        {"a portal without global shortcuts", &other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.portal != nullptr) {
            ASSERT_TRUE(offer(c.portal));
        }
        EXPECT_FALSE(PortalShortcuts::isOffered(client));
        PortalShortcuts shortcuts(client);
        ASSERT_TRUE(QTest::qWaitFor([&shortcuts] { return shortcuts.systemKeysKnown(); }, 5000));
        EXPECT_FALSE(shortcuts.takesSystemKeys());
        EXPECT_EQ(shortcuts.registerNamedHotkey(kKeys[0].name, kKeys[0].description, kKeys[0].key,
                                                kKeys[0].modifiers),
                  0);
    }
}

}  // namespace
}  // namespace pixvane

#include "portal_shortcuts_test.moc"
