// The portal's Screenshot call on a private session bus, against a stand-in
// portal that answers as xdg-desktop-portal does: the method exists only
// with the portal's signature (s, a{sv}), and the answer comes as the
// Response signal of the request's object.
#include "wayland/portal_screenshot.h"

#include "support/private_session_bus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <unistd.h>

#include <mutex>

namespace pixvane {
namespace {

class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
  public:
    std::mutex mutex;
    uint code = 0;
    QString uri;
    QVariantMap received;

  public slots:
    Q_SCRIPTABLE QDBusObjectPath Screenshot(const QString& /*parent*/, const QVariantMap& options) {
        std::lock_guard<std::mutex> lock(mutex);
        received = options;
        QString sender = message().service();
        // The caller's unique name becomes a path segment: for example ":1.42" loses its leading
        // colon and its dots turn to underscores, giving "1_42", which is then followed by the
        // handle_token the caller chose.
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                             QLatin1Char('/') + options.value(QStringLiteral("handle_token")).toString();
        // The answer follows the reply, as the real portal's does.
        QDBusConnection bus = connection();
        // Code and URI are copied while the lock is held, so the delayed signal carries this
        // call's answer even if the test sets the next case before the timer fires.
        const uint answer = code;
        const QString file = uri;
        // The timer runs on the portal's thread 20 ms later, after this slot has returned and the
        // request path has been sent as the reply.
        QTimer::singleShot(20, this, [bus, path, answer, file]() mutable {
            QDBusMessage signal = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            QVariantMap results;
            results.insert(QStringLiteral("uri"), file);
            signal << answer << results;
            bus.send(signal);
        });
        return QDBusObjectPath(path);
    }
};

// Pixels vary with position so a wrong or partly read file compares unequal; at most x*6=234,
// y*8=232 and (x+y)*3=204, all within one byte.
QImage patterned() {
    QImage picture(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(x * 6, y * 8, (x + y) * 3));
        }
    }
    return picture;
}

TEST(PortalScreenshot, ThePortalsPictureIsReadOnlyFromAFileOfThisUser) {
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());

    // No service holds the portal's name yet, so the call must fail with a reason within its 2000
    // ms instead of a picture.
    const PortalShot none = takePortalScreenshot(client, false, 2000);
    EXPECT_TRUE(none.picture.isNull());
    EXPECT_TRUE(none.why.contains(QStringLiteral("没有提供截图门户"))) << none.why.toStdString();

    // The portal lives on its own thread, so its slot and the timer's signal run whatever the test
    // thread is doing during takePortalScreenshot.
    QThread serviceThread;
    serviceThread.start();
    StandInPortal portal;
    portal.moveToThread(&serviceThread);
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("service"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    QTemporaryDir dir;
    const QImage picture = patterned();
    const QString own = dir.filePath(QStringLiteral("own.png"));
    ASSERT_TRUE(picture.save(own));
    const QString link = dir.filePath(QStringLiteral("link.png"));
    // The link points at a file of this user, yet the case built from it expects no picture, so a
    // picture reached through a link is not accepted.
    ASSERT_TRUE(QFile::link(own, link));
    const QString others = dir.filePath(QStringLiteral("others.png"));
    ASSERT_TRUE(picture.save(others));
    // The other user's file case needs root and a successful chown; otherwise that case is left
    // out of the list.
    const bool canGiveAway =
        ::geteuid() == 0 && ::chown(QFile::encodeName(others).constData(), 65534, 65534) == 0;

    struct Case {
        const char* what;
        uint code;
        QString file;
        bool interactive;
        bool gets;
        const char* why;  // part of the reason, when none
    };
    std::vector<Case> cases = {
        {"a file of ours", 0, own, false, true, ""},
        {"the user picks a window", 0, own, true, true, ""},
        {"the user refused", 1, own, false, false, "取消"},
        {"a link planted at the name", 0, link, false, false, "无法打开"},
    };
    if (canGiveAway) {
        cases.push_back({"another user's file", 0, others, false, false, "不是本用户的普通文件"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The lock is needed because Screenshot reads code and uri on the service thread.
            std::lock_guard<std::mutex> lock(portal.mutex);
            portal.code = c.code;
            portal.uri = QUrl::fromLocalFile(c.file).toString();
        }
        const PortalShot shot = takePortalScreenshot(client, c.interactive, 5000);
        EXPECT_EQ(!shot.picture.isNull(), c.gets) << shot.why.toStdString();
        if (c.gets) {
            EXPECT_EQ(shot.picture, picture);
        } else {
            EXPECT_TRUE(shot.why.contains(QString::fromUtf8(c.why))) << shot.why.toStdString();
        }
        // Only a Response code of 1 counts as the user cancelling; a code of 0 with a bad file is
        // a failure but not a cancellation.
        EXPECT_EQ(shot.cancelled, c.code == 1);
        std::lock_guard<std::mutex> lock(portal.mutex);
        // received is written on the service thread, so it is read under the same lock; each call
        // must forward the interactive flag and a non-empty handle_token.
        EXPECT_EQ(portal.received.value(QStringLiteral("interactive")).toBool(), c.interactive);
        EXPECT_FALSE(portal.received.value(QStringLiteral("handle_token")).toString().isEmpty());
    }

    service.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QThread* testThread = QThread::currentThread();
    // moveToThread must run on the object's current thread, so the move back is queued onto the
    // service thread and blocks until done, before that thread is stopped.
    QMetaObject::invokeMethod(
        &portal, [&] { portal.moveToThread(testThread); }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
}

}  // namespace
}  // namespace pixvane

#include "portal_screenshot_test.moc"
