/*
 * Shows a desktop notification by calling Notify on the freedesktop notification service over the
 * session bus. It answers false without calling when there is no bus or the service is not
 * registered, and otherwise answers whether a proper reply came back.
 */
#include "platform/notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace pixvane {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
}

bool DesktopNotifier::notify(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(kService).value()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/Notifications"), kService, QStringLiteral("Notify"));
    // The notification spec reads -1 as the server's own default display time.
    const int expireDefault = -1;
    // Notify's arguments in order: application name, id 0 for a new notification rather than a
    // replacement, icon name, summary, body, no actions, no hints, and the timeout.
    call << QCoreApplication::applicationName() << quint32(0) << QStringLiteral("dialog-warning") << title
         << text << QStringList() << QVariantMap() << expireDefault;
    // A short timeout: a service that hangs must not freeze the program.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    // An error reply or a call that passes the 2000 ms timeout gives a non-reply type, so false.
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace pixvane
