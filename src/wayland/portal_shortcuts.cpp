#include "wayland/portal_shortcuts.h"

#include "wayland/portal_common.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace pixvane {

namespace {

const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const char* const kResponseSlot = SLOT(onResponse(uint, QVariantMap));

// The portal's a(sa{sv}): each operation's name with its description and key.
using Shortcut = std::pair<QString, QVariantMap>;
using ShortcutList = QList<Shortcut>;

// The key as xkbcommon names its keysym, which the XDG shortcuts format
// uses; empty for keys the program never offers as hotkeys.
QString keyName(Qt::Key key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return QChar(u'a' + (key - Qt::Key_A));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return QChar(u'0' + (key - Qt::Key_0));
    }
    if (key == Qt::Key_Print) {
        return QStringLiteral("Print");
    }
    return {};
}

QString triggerText(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QString name = keyName(key);
    if (name.isEmpty()) {
        return {};
    }
    QStringList parts;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        parts << QStringLiteral("CTRL");
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        parts << QStringLiteral("ALT");
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        parts << QStringLiteral("SHIFT");
    }
    parts << name;
    return parts.join(QLatin1Char('+'));
}

}  // namespace

bool PortalShortcuts::isOffered(const QDBusConnection& bus, int milliseconds) {
    if (!bus.isConnected()) {
        return false;
    }
    return portalProperty(bus, kShortcuts, QStringLiteral("version"), milliseconds).type() ==
           QDBusMessage::ReplyMessage;
}

PortalShortcuts::PortalShortcuts(const QDBusConnection& bus, int milliseconds, QObject* parent)
    : HotkeySource(parent), m_bus(bus) {
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<ShortcutList>();
    // Registrations of one event-loop turn (the program registers all its
    // operations at once) reach the desktop as one set.
    m_bindSoon.setSingleShot(true);
    m_bindSoon.setInterval(0);
    connect(&m_bindSoon, &QTimer::timeout, this, &PortalShortcuts::bindIfReady);
    if (!m_bus.isConnected()) {
        m_offer = Offer::No;
        return;
    }
    // Asked without waiting: on a login's first start the portal is still
    // starting, and nothing (the window, a command) waits for it. The keys
    // registered meanwhile go to the desktop once it has said yes.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, milliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        onOfferKnown(!answered->isError());
    });
}

void PortalShortcuts::onOfferKnown(bool offered) {
    m_offer = offered ? Offer::Yes : Offer::No;
    if (offered) {
        // QtDBus finds the slot's argument types by name, and knows
        // QDBusObjectPath by name only once something has registered it.
        qRegisterMetaType<QDBusObjectPath>();
        if (!m_bus.connect(kPortal, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                           SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)))) {
            fail(QStringLiteral("cannot listen to Activated: ") + m_bus.lastError().message());
        }
        bindIfReady();
    }
    emit systemKeysSettled();
}

PortalShortcuts::~PortalShortcuts() {
    if (!m_session.isEmpty()) {
        m_bus.send(QDBusMessage::createMethodCall(
            kPortal, m_session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    }
}

int PortalShortcuts::registerHotkey(Qt::Key /*key*/, Qt::KeyboardModifiers /*modifiers*/) { return 0; }

int PortalShortcuts::registerNamedHotkey(const QString& name, const QString& description, Qt::Key key,
                                         Qt::KeyboardModifiers modifiers) {
    const QString trigger = triggerText(key, modifiers);
    if (m_offer == Offer::No || name.isEmpty() || trigger.isEmpty()) {
        return 0;
    }
    const int identifier = m_nextIdentifier++;
    m_operations[name] = Operation{identifier, description, trigger};
    bindSoon();
    return identifier;
}

void PortalShortcuts::releaseHotkey(int identifier) {
    // An identifier whose name has been registered again since is no longer
    // among the operations: the newer one stays bound.
    const auto found =
        std::find_if(m_operations.begin(), m_operations.end(),
                     [identifier](const auto& entry) { return entry.second.identifier == identifier; });
    if (found == m_operations.end()) {
        return;
    }
    m_operations.erase(found);
    bindSoon();
}

void PortalShortcuts::bindSoon() {
    m_bindWanted = true;
    m_bindSoon.start();
}

void PortalShortcuts::bindIfReady() {
    // One request at a time: a change made while the desktop still shows
    // the user the previous set goes out once that one is answered.
    if (!m_bindWanted || m_failed || m_waiting != Waiting::Nothing || m_offer != Offer::Yes) {
        return;
    }
    if (m_session.isEmpty()) {
        // Made with the first keys: a command run from the command line,
        // which binds none, leaves the desktop alone.
        QVariantMap options;
        options.insert(QStringLiteral("session_handle_token"), newPortalToken());
        request(Waiting::Session, QStringLiteral("CreateSession"), {}, options);
        return;
    }
    m_bindWanted = false;
    ShortcutList shortcuts;
    for (const auto& [name, operation] : m_operations) {
        QVariantMap details;
        details.insert(QStringLiteral("description"), operation.description);
        details.insert(QStringLiteral("preferred_trigger"), operation.trigger);
        shortcuts.append({name, details});
    }
    request(Waiting::Bind, QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {});
}

void PortalShortcuts::request(Waiting what, const QString& method, QVariantList arguments,
                              QVariantMap options) {
    // Listened to before asking, so that the answer cannot come too soon.
    const QString token = newPortalToken();
    m_waiting = what;
    m_request = portalObjectPath(m_bus, QStringLiteral("request"), token);
    m_bus.connect(kPortal, m_request, kPortalRequest, QStringLiteral("Response"), this, kResponseSlot);

    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kShortcuts, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (done->isError()) {
            endRequest();
            fail(method + QStringLiteral(": ") + done->error().message());
        }
    });
}

void PortalShortcuts::endRequest() {
    m_bus.disconnect(kPortal, m_request, kPortalRequest, QStringLiteral("Response"), this, kResponseSlot);
    m_waiting = Waiting::Nothing;
}

void PortalShortcuts::onResponse(uint code, const QVariantMap& results) {
    const Waiting answered = m_waiting;
    endRequest();
    if (answered == Waiting::Session) {
        // The portal names the session with a string, not an object path,
        // an early mistake it keeps for compatibility; take either.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        m_session = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                        ? handle.value<QDBusObjectPath>().path()
                        : handle.toString();
        if (code != 0 || m_session.isEmpty()) {
            m_session.clear();
            fail(QStringLiteral("the desktop made no shortcuts session (answer %1)").arg(code));
            return;
        }
    } else if (code != 0) {
        fail(QStringLiteral("the desktop did not bind the shortcuts (answer %1)").arg(code));
        return;
    }
    bindIfReady();
}

void PortalShortcuts::onActivated(const QDBusObjectPath& session, const QString& name,
                                  qulonglong /*timestamp*/, const QVariantMap& /*options*/) {
    const auto found = m_operations.find(name);
    if (!m_session.isEmpty() && session.path() == m_session && found != m_operations.end()) {
        emit pressed(found->second.identifier);
    }
}

void PortalShortcuts::fail(const QString& why) {
    // Once is enough to explain why the keys do nothing; the identifiers
    // stay valid, only silent.
    if (!m_failed) {
        qWarning("Global shortcuts through the desktop portal: %s", qUtf8Printable(why));
    }
    m_failed = true;
}

}  // namespace pixvane
