#pragma once

#include "support/private_session_bus.h"

#include <QDBusConnection>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace pixvane {

// A portal whose desktop implements other portals but not the one tested.
class OtherPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
  public:
    uint version() const { return 2; }
};

// A test against stand-ins for the desktop portal on a private session bus:
// the stand-ins answer on a thread of their own (the code under test asks
// with blocking calls) through the "service" connection, the code under
// test uses "client". The derived fixture lists its stand-ins in SetUp.
class StandInPortalTest : public ::testing::Test {
  protected:
    void startService(std::vector<QObject*> standIns) {
        m_standIns = std::move(standIns);
        serviceThread.start();
        for (QObject* standIn : m_standIns) {
            standIn->moveToThread(&serviceThread);
        }
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        client = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
        service = QDBusConnection::connectToBus(bus.address, QStringLiteral("service"));
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(service.isConnected());
    }

    void TearDown() override {
        service.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (!m_standIns.empty()) {
            QThread* testThread = QThread::currentThread();
            QMetaObject::invokeMethod(
                m_standIns.front(),
                [&] {
                    for (QObject* standIn : m_standIns) {
                        standIn->moveToThread(testThread);
                    }
                },
                Qt::BlockingQueuedConnection);
        }
        serviceThread.quit();
        serviceThread.wait();
    }

    // `object` answers as the portal. Signals go out by hand: exporting
    // them would give the object a child from this thread.
    bool offer(QObject* object) {
        return service.registerObject(
                   QStringLiteral("/org/freedesktop/portal/desktop"), object,
                   QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties) &&
               service.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    PrivateSessionBus bus;
    QDBusConnection client{QString()};
    QDBusConnection service{QString()};
    QThread serviceThread;

  private:
    std::vector<QObject*> m_standIns;
};

}  // namespace pixvane
