// The desktop notification on a private session bus, with a stand-in for the
// notification service that checks the call as a real one would.
#include "platform/notifier.h"
#include "support/private_session_bus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <mutex>

namespace pixvane {
namespace {

// Receives Notify with the service's exact signature (susssasa{sv}i); a call
// of any other shape is refused by the bus as an unknown method.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    std::mutex mutex;
    QString summary;
    QString body;

  public slots:
    Q_SCRIPTABLE uint Notify(const QString&, uint, const QString&, const QString& title, const QString& text,
                             const QStringList&, const QVariantMap&, int) {
        std::lock_guard<std::mutex> lock(mutex);
        summary = title;
        body = text;
        return 7;
    }
};

TEST(DesktopNotifier, NoServiceMeansFalseAndAServiceGetsTheTitleAndText) {
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());

    DesktopNotifier notifier;
    EXPECT_FALSE(notifier.notify(QStringLiteral("截图没有保存"), QStringLiteral("x")))
        << "nobody listens yet";

    // The service answers on a thread of its own, as another program would.
    QThread serviceThread;
    serviceThread.start();
    NotificationService service;
    service.moveToThread(&serviceThread);
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("service"));
    ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                          QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    EXPECT_TRUE(notifier.notify(QStringLiteral("截图没有保存"), QStringLiteral("/no/such/folder/a.jpg")));
    {
        std::lock_guard<std::mutex> lock(service.mutex);
        EXPECT_EQ(service.summary, QStringLiteral("截图没有保存"));
        EXPECT_EQ(service.body, QStringLiteral("/no/such/folder/a.jpg"));
    }
    serviceBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    QThread* testThread = QThread::currentThread();
    QMetaObject::invokeMethod(
        &service, [&] { service.moveToThread(testThread); }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
}

}  // namespace
}  // namespace pixvane

#include "desktop_notifier_test.moc"
