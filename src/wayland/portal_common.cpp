/*
 * Shared helpers for portal requests: a random token, the object path the portal derives for a
 * request or session named by that token, and a blocking read of one portal property.
 */
#include "wayland/portal_common.h"

#include <QRandomGenerator>

namespace pixvane {

QString newPortalToken() { return QStringLiteral("pixvane%1").arg(QRandomGenerator::system()->generate()); }

QString portalObjectPath(const QDBusConnection& bus, const QString& kind, const QString& token) {
    QString sender = bus.baseService();
    // Drops the leading colon and swaps dots for underscores, so ":1.42" becomes "1_42".
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') + token;
}

QDBusMessage portalProperty(const QDBusConnection& bus, const QString& interface, const QString& name,
                            int milliseconds) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    return QDBusConnection(bus).call(get, QDBus::Block, milliseconds);
}

}  // namespace pixvane
