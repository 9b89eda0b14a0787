// The main window on the headless sway with a tray: sway shows no window
// icons and ignores a minimise, so the tray's icon is the sign of a
// recording and the window has to leave the screen by other means. The
// desktop's tray is a stand-in StatusNotifierWatcher on a private session
// bus, spoken to as a bar would (the item's properties, its menu over
// com.canonical.dbusmenu).
#include "app/current_picture.h"
#include "app/main_window.h"
#include "app/recording_control.h"
#include "app/tray_icon.h"
#include "platform/platform_loader.h"
#include "support/places.h"
#include "support/private_session_bus.h"
#include "support/recording_summary.h"
#include "support/same_pixels.h"
#include "support/scripted_dialogs.h"
#include "wayland/wayland_backend.h"
#include "wayland/wayland_desktop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QMenu>
#include <QMutex>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pixvane {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// What a bar offers the programs: a host is there, and each item that
// registers is remembered (the unique name of its connection).
class StandInWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        const QMutexLocker lock(&m_mutex);
        return m_items;
    }

  public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) {
        const QMutexLocker lock(&m_mutex);
        m_items << service;
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& /*service*/) {}

  private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// One entry of the item's menu, as a bar reads it.
struct MenuEntry {
    int id = 0;
    QString label;  // empty for a separator
    bool enabled = true;
};

class TrayOnSway : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { processSessionBus(); }

    void SetUp() override {
        ASSERT_FALSE(processSessionBus().address.isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_folder.isValid());
        // The watcher answers on a thread of its own: Qt asks it with
        // blocking calls.
        m_serviceThread.start();
        m_watcher.moveToThread(&m_serviceThread);
        m_service = QDBusConnection::connectToBus(processSessionBus().address, QStringLiteral("watcher"));
        ASSERT_TRUE(m_service.registerObject(
            QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(m_service.registerService(kWatcher));
        m_bar = QDBusConnection::connectToBus(processSessionBus().address, QStringLiteral("bar"));
        ASSERT_TRUE(m_bar.isConnected());

        m_platform = loadPlatform({{DesktopSession::Wayland, makeWaylandBackend}},
                                  QProcessEnvironment::systemEnvironment());
        AppContext context = m_platform->context(placesBeside(m_folder.path()));
        context.dialogs = &m_dialogs;
        m_window = std::make_unique<MainWindow>(context);
    }

    void TearDown() override {
        m_window.reset();
        m_service.unregisterService(kWatcher);
        m_service.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("bar"));
        QThread* testThread = QThread::currentThread();
        QMetaObject::invokeMethod(
            &m_watcher, [&] { m_watcher.moveToThread(testThread); }, Qt::BlockingQueuedConnection);
        m_serviceThread.quit();
        m_serviceThread.wait();
    }

    // The program answers on this thread: never a blocking call to it.
    QDBusMessage ask(const QDBusMessage& call) {
        QDBusPendingCall pending = m_bar.asyncCall(call);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000)) {
            return QDBusMessage();  // no answer: an invalid message, never a wait
        }
        return pending.reply();
    }

    // The item the program registered, once it has.
    QString item() {
        if (!QTest::qWaitFor([&] { return !m_watcher.items().isEmpty(); }, 10000)) {
            return QString();
        }
        return m_watcher.items().first();
    }

    QVariant itemProperty(const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(item(), QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = ask(get);
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments().first().value<QDBusVariant>().variant();
    }

    // The top level of the item's menu.
    std::vector<MenuEntry> menu() {
        const QString path = itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QDBusMessage call = QDBusMessage::createMethodCall(
            item(), path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        call << 0 << 1 << QStringList();
        const QDBusMessage reply = ask(call);
        std::vector<MenuEntry> entries;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            return entries;
        }
        const auto layout = reply.arguments().at(1).value<QDBusArgument>();
        int rootId = 0;
        QVariantMap rootProperties;
        layout.beginStructure();
        layout >> rootId >> rootProperties;
        layout.beginArray();
        while (!layout.atEnd()) {
            QDBusVariant child;
            layout >> child;
            const auto node = child.variant().value<QDBusArgument>();
            MenuEntry entry;
            QVariantMap properties;
            node.beginStructure();
            node >> entry.id >> properties;
            node.beginArray();
            while (!node.atEnd()) {
                QDBusVariant grandChild;
                node >> grandChild;
            }
            node.endArray();
            node.endStructure();
            if (properties.value(QStringLiteral("visible"), true).toBool()) {
                entry.label = properties.value(QStringLiteral("label")).toString();
                entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
                entries.push_back(entry);
            }
        }
        layout.endArray();
        layout.endStructure();
        return entries;
    }

    // Clicks the menu's entry with this label, as a bar does.
    bool click(const QString& label) {
        for (const MenuEntry& entry : menu()) {
            if (entry.label == label) {
                const QString path = itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
                QDBusMessage event = QDBusMessage::createMethodCall(
                    item(), path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
                event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
                return ask(event).type() == QDBusMessage::ReplyMessage;
            }
        }
        return false;
    }

    QTemporaryDir m_folder;
    QThread m_serviceThread;
    StandInWatcher m_watcher;
    QDBusConnection m_service{QString()};
    QDBusConnection m_bar{QString()};
    ScriptedDialogs m_dialogs;
    std::unique_ptr<LoadedPlatform> m_platform;
    std::unique_ptr<MainWindow> m_window;
};

// The first picture of a finished recording, as the player shows it first.
// Nothing but the desktop's own colour (looked at every few pixels).
bool bare(const QImage& output) {
    const QImage pixels = output.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); y += 5) {
        for (int x = 0; x < pixels.width(); x += 5) {
            if (pixels.pixel(x, y) != pixels.pixel(0, 0)) {
                return false;
            }
        }
    }
    return !pixels.isNull();
}

TEST_F(TrayOnSway, TheItemOffersTheCapturesTheRecordingAndTheWindowAndAClickBringsItBack) {
    m_window->show();
    ASSERT_FALSE(item().isEmpty()) << "no item registered with the desktop's tray";
    EXPECT_EQ(itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));

    std::vector<MenuEntry> entries = menu();
    QStringList labels;
    for (const MenuEntry& entry : entries) {
        if (!entry.label.isEmpty()) {
            labels << entry.label;
        }
    }
    // sway names the focused window: the window capture too.
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("全屏截图"), QStringLiteral("窗口截图"), QStringLiteral("选取截图"),
                           QStringLiteral("开始录象"), QStringLiteral("终止录象"),
                           QStringLiteral("显示主窗口"), QStringLiteral("退出程序")}));
    for (const MenuEntry& entry : entries) {
        if (entry.label == QStringLiteral("终止录象")) {
            EXPECT_FALSE(entry.enabled) << "nothing to stop";
        }
    }

    // The bar's menu carries out the window's commands: the whole desktop,
    // both outputs at their own scales, into the viewer.
    ASSERT_TRUE(click(QStringLiteral("全屏截图")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->picture().holdsPicture(); }, 10000));
    EXPECT_EQ(m_window->picture().picture().size(), QSize(2560, 720));

    // A bar that draws no menus of its own (swaybar before 1.10) asks the
    // program to show it.
    QDBusMessage contextMenu = QDBusMessage::createMethodCall(item(), QStringLiteral("/StatusNotifierItem"),
                                                              QStringLiteral("org.kde.StatusNotifierItem"),
                                                              QStringLiteral("ContextMenu"));
    contextMenu << 1200 << 10;
    ASSERT_EQ(ask(contextMenu).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->tray().menu().isVisible(); }, 5000));
    m_window->tray().menu().hide();

    // A click on the icon brings a hidden window back.
    m_window->hide();
    QDBusMessage activate = QDBusMessage::createMethodCall(item(), QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
    activate << 0 << 0;
    ASSERT_EQ(ask(activate).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->isVisible(); }, 5000));
}

TEST_F(TrayOnSway, TheWindowIsNotInTheRecordingsFirstPictureAndComesBackAfterTheStop) {
    // The previous test's windows gone from the screen first.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return bare(grimOfOutput(QStringLiteral("HEADLESS-1"))) &&
                   bare(grimOfOutput(QStringLiteral("HEADLESS-2")));
        },
        10000));
    const QImage emptyLeft = grimOfOutput(QStringLiteral("HEADLESS-1"));
    const QImage emptyRight = grimOfOutput(QStringLiteral("HEADLESS-2"));
    ASSERT_FALSE(emptyLeft.isNull());
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::qWait(300);  // presented by the compositor, not only drawn
    ASSERT_FALSE(samePixels(grimOfOutput(QStringLiteral("HEADLESS-1")), emptyLeft) &&
                 samePixels(grimOfOutput(QStringLiteral("HEADLESS-2")), emptyRight))
        << "the window is nowhere on the desktop";
    // Reached from the tray, the window can be hidden.
    EXPECT_FALSE(item().isEmpty()) << "no item registered with the desktop's tray";

    const QString file = m_folder.filePath(QStringLiteral("sway.exe"));
    m_dialogs.chooseFile(file);
    m_window->run(Command::StartRecording);
    ASSERT_TRUE(m_window->recording().isRecording());
    QTest::qWait(1500);
    m_window->run(Command::StopRecording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->recording().isBusy(); }, 20000));
    EXPECT_TRUE(m_window->recording().lastTrouble().isEmpty())
        << m_window->recording().lastTrouble().toStdString();

    const QImage first = recordingFrame(file, RecordingFrame::First);
    ASSERT_EQ(first.size(), QSize(2560, 720));
    EXPECT_TRUE(samePixels(first.copy(0, 0, 1280, 720), emptyLeft))
        << "the window is in HEADLESS-1's picture";
    EXPECT_TRUE(samePixels(first.copy(1280, 0, 1280, 720), emptyRight))
        << "the window is in HEADLESS-2's picture";
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->isVisible(); }, 5000))
        << "the window did not come back";
}

}  // namespace
}  // namespace pixvane

#include "tray_wayland_test.moc"
