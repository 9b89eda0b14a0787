// Recording a Wayland desktop without screen copy, end to end: the recorder
// asks the stand-in portal (on a private session bus) for a monitor, the
// portal hands over a connection to a private PipeWire daemon, and the
// stand-in desktop streams pictures of a known pattern there, with the
// pointer beside them. What the file holds is read back.
#include "recorder_test_support.h"
#include "recording/format/recording_reader.h"
#include "recording/recorder/recorder.h"
#include "settings/config/recording_settings.h"
#include "support/places.h"
#include "support/private_session_bus.h"
#include "support/stand_in_pipewire.h"
#include "support/stand_in_screencast.h"
#include "wayland/wayland_screen_source.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pixvane {
namespace {

const QSize kMonitor(160, 90);

QImage imageOf(const Picture& picture) {
    QImage image(picture.size, QImage::Format_RGB32);
    for (int y = 0; y < picture.size.height(); ++y) {
        for (int x = 0; x < picture.size.width(); ++x) {
            image.setPixel(x, y, picture.at(x, y));
        }
    }
    return image;
}

// The desktop's side of a shared monitor: its stream is linked to the
// recorder's once that one appears, and the picture on show is sent again
// and again, as a desktop sends many a second; only the first sending of a
// change carries its damage.
class SharedMonitor {
  public:
    SharedMonitor()
        : m_producer(std::make_unique<Producer>(ProducerOptions{ProducerOptions{}.format, kMonitor})) {}
    ~SharedMonitor() { endSharing(); }
    SharedMonitor(const SharedMonitor&) = delete;
    SharedMonitor& operator=(const SharedMonitor&) = delete;

    std::optional<std::uint32_t> nodeId() const { return m_producer->nodeId(); }

    void show(const Picture& picture, QPoint pointer, QRect changed) {
        const std::lock_guard lock(m_mutex);
        m_picture = picture;
        m_pointer = pointer;
        m_damage = {changed};
    }

    void startSending() {
        m_sender = std::thread([this] {
            if (!m_producer->linkToFeed()) {
                return;
            }
            while (!m_stop) {
                Picture picture;
                Sent sent;
                {
                    const std::lock_guard lock(m_mutex);
                    picture = m_picture;
                    sent.pointer = m_pointer;
                    sent.damage = std::exchange(m_damage, {});
                }
                m_producer->send(picture, sent);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        });
    }

    // The stream goes away, as when the user stops sharing on the desktop.
    void endSharing() {
        m_stop = true;
        if (m_sender.joinable()) {
            m_sender.join();
        }
        m_producer.reset();
    }

  private:
    std::unique_ptr<Producer> m_producer;
    std::mutex m_mutex;
    Picture m_picture;
    QPoint m_pointer;
    std::vector<QRect> m_damage;
    std::atomic<bool> m_stop = false;
    std::thread m_sender;
};

// Which pointer position the test waits for, and how often the recorder has
// read it since the test said.
struct PointerWatch {
    std::mutex mutex;
    QPoint watched{-1, -1};
    int sightings = 0;
};

// The Wayland source as the recorder uses it, telling the test which
// pointer positions the recorder has read: once it has read the one sent
// with a picture, the same pass captures that picture or a later one.
class WatchedSource : public ScreenSource {
  public:
    WatchedSource(std::unique_ptr<WaylandScreenSource> source, std::shared_ptr<PointerWatch> watch)
        : m_source(std::move(source)), m_watch(std::move(watch)) {}
    QSize screenSize() const override { return m_source->screenSize(); }
    QSize currentScreenSize() override { return m_source->currentScreenSize(); }
    int depth() const override { return m_source->depth(); }
    GrabStatus grab(const QRect& area, QImage& out) override { return m_source->grab(area, out); }
    std::optional<QPoint> pointerPosition() override {
        const std::optional<QPoint> at = m_source->pointerPosition();
        const std::lock_guard lock(m_watch->mutex);
        if (at == m_watch->watched) {
            ++m_watch->sightings;
        }
        return at;
    }
    std::optional<QRect> activeWindowRect() override { return m_source->activeWindowRect(); }
    ActiveWindowLookup activeWindow() override { return m_source->activeWindow(); }
    std::vector<ScreenPart> monitorParts() override { return m_source->monitorParts(); }
    QString prepareRecording() override { return m_source->prepareRecording(); }
    std::unique_ptr<ScreenFeed> openFeed() override { return m_source->openFeed(); }

  private:
    std::unique_ptr<WaylandScreenSource> m_source;
    std::shared_ptr<PointerWatch> m_watch;
};

// One recording under way, with the recorder's own thread making the source.
class Recording {
  public:
    Recording(const QString& folder, const QString& file)
        : m_recorder(
              [this, folder]() -> std::unique_ptr<ScreenSource> {
                  auto source =
                      std::make_unique<WaylandScreenSource>("no-such-wayland-display", placesBeside(folder));
                  return std::make_unique<WatchedSource>(std::move(source), m_watch);
              },
              testing::playerImageBlock(), defaultPlayerRuntime()) {
        m_started = m_recorder.PrepareRecording(
            file, {30}, {nullptr, [this](const RecordingOutcome& o) { m_outcome.set_value(o); }});
    }
    ~Recording() {
        m_recorder.requestStop();
        m_recorder.wait();
    }

    bool started() const { return m_started; }
    // Counts the passes that read the pointer at `at` from now on.
    void watch(QPoint at) {
        const std::lock_guard lock(m_watch->mutex);
        m_watch->watched = at;
        m_watch->sightings = 0;
    }
    // True once `passes` passes have read the pointer watched.
    bool waitForPointer(int passes) {
        return QTest::qWaitFor(
            [&] {
                const std::lock_guard lock(m_watch->mutex);
                return m_watch->sightings >= passes;
            },
            15000);
    }
    std::optional<RecordingOutcome> outcome(bool stop) {
        if (stop) {
            m_recorder.requestStop();
        }
        std::future<RecordingOutcome> future = m_outcome.get_future();
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            return std::nullopt;
        }
        m_recorder.wait();
        return future.get();
    }

  private:
    std::shared_ptr<PointerWatch> m_watch = std::make_shared<PointerWatch>();
    std::promise<RecordingOutcome> m_outcome;
    Recorder m_recorder;  // after what its source refers to
    bool m_started = false;
};

class ScreenCastRecording : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { processSessionBus(); }

    void SetUp() override {
        ASSERT_FALSE(processSessionBus().address.isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_daemon.isReady()) << "the private pipewire daemon did not start";
        ASSERT_TRUE(m_folder.isValid());
        // The portal answers on a thread of its own: the program asks with
        // blocking calls.
        m_serviceThread.start();
        m_portal.moveToThread(&m_serviceThread);
        m_service = QDBusConnection::connectToBus(processSessionBus().address, QStringLiteral("portal"));
        ASSERT_TRUE(m_service.isConnected());
        ASSERT_TRUE(m_service.registerObject(
            kPortalPath, &m_portal,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties));
        ASSERT_TRUE(m_service.registerService(kPortal));
        configure([this](StandInScreenCast& p) {
            p.pipeWireConnection = [this] { return m_daemon.connectToDaemon(); };
        });
    }

    void TearDown() override {
        m_service.unregisterService(kPortal);
        m_service.unregisterObject(kPortalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QThread* testThread = QThread::currentThread();
        QMetaObject::invokeMethod(
            &m_portal, [&] { m_portal.moveToThread(testThread); }, Qt::BlockingQueuedConnection);
        m_serviceThread.quit();
        m_serviceThread.wait();
    }

    void configure(const std::function<void(StandInScreenCast&)>& change) {
        const std::lock_guard lock(m_portal.mutex);
        change(m_portal);
    }

    // The monitor the desktop shares next.
    void share(const SharedMonitor& monitor) {
        configure([&](StandInScreenCast& p) { p.streamNode = monitor.nodeId().value_or(0); });
    }

    QString tokenGiven() {
        const std::lock_guard lock(m_portal.mutex);
        return m_portal.tokenGiven;
    }
    QVariant tokenAskedWith() {
        const std::lock_guard lock(m_portal.mutex);
        for (auto call = m_portal.calls.rbegin(); call != m_portal.calls.rend(); ++call) {
            if (call->method == QStringLiteral("SelectSources")) {
                return call->options.value(QStringLiteral("restore_token"));
            }
        }
        return {};
    }

    ProgramPlaces places() const { return placesBeside(m_folder.path()); }
    QString file(const char* name) const { return m_folder.filePath(QLatin1String(name)); }

    PrivatePipeWire m_daemon;
    QTemporaryDir m_folder;
    QDBusConnection m_service{QString()};
    QThread m_serviceThread;
    StandInScreenCast m_portal;
};

const QRect kWhole(QPoint(0, 0), kMonitor);
const QPoint kFirstPointer(10, 20);
const QPoint kLastPointer(130, 70);
// Part of the monitor drawn on during the recording.
const QRect kChange(40, 30, 50, 25);

Picture changedPicture() {
    Picture picture = pattern(kMonitor, 1);
    const Picture other = pattern(kMonitor, 2);
    for (int y = kChange.top(); y <= kChange.bottom(); ++y) {
        for (int x = kChange.left(); x <= kChange.right(); ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * kMonitor.width() + x;
            picture.pixels[at] = other.pixels[at];
        }
    }
    return picture;
}

TEST_F(ScreenCastRecording, TheSharedMonitorIsRecordedAndChosenAgainWithTheTokenTheDesktopGave) {
    const Picture first = pattern(kMonitor, 1);
    const Picture changed = changedPicture();
    QString tokenOfTheFirst;
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "the second recording" : "the first recording");
        SharedMonitor monitor;
        ASSERT_TRUE(monitor.nodeId());
        share(monitor);
        // A still picture: after the first, the desktop says nothing changed.
        monitor.show(first, kFirstPointer, kWhole);
        monitor.startSending();
        const QString path = file(again ? "second.exe" : "first.exe");
        Recording recording(m_folder.path(), path);
        recording.watch(kFirstPointer);
        ASSERT_TRUE(recording.started());
        ASSERT_TRUE(recording.waitForPointer(3)) << "the recording did not get going";
        recording.watch(kLastPointer);
        monitor.show(changed, kLastPointer, kChange);
        ASSERT_TRUE(recording.waitForPointer(2)) << "the change was not read";
        const std::optional<RecordingOutcome> outcome = recording.outcome(true);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->end, RecordingEnd::Stopped) << outcome->detail.toStdString();
        EXPECT_EQ(outcome->path, path);

        const testing::Bytes bytes = testing::readWholeFile(path);
        RecordingReader reader;
        ASSERT_EQ(reader.open(bytes), ReadError::None);
        ASSERT_EQ(QSize(reader.width(), reader.height()), kMonitor);
        const std::optional<FrameRecord> opening = reader.nextRecord();
        ASSERT_TRUE(opening);
        // The first pass may come before the pointer of the first picture is
        // in: it is in a record soon after.
        bool firstPointerSeen = QPoint(opening->pointerX, opening->pointerY) == kFirstPointer;
        const testing::Bytes firstRows = testing::frameRowsByPixel(imageOf(first));
        EXPECT_TRUE(
            std::equal(reader.pixels().begin(), reader.pixels().end(), firstRows.begin(), firstRows.end()))
            << "the first frame is the whole of the first picture";
        std::optional<FrameRecord> last = opening;
        while (const std::optional<FrameRecord> record = reader.nextRecord()) {
            firstPointerSeen =
                firstPointerSeen || QPoint(record->pointerX, record->pointerY) == kFirstPointer;
            last = record;
        }
        EXPECT_TRUE(firstPointerSeen);
        EXPECT_EQ(QPoint(last->pointerX, last->pointerY), kLastPointer);
        const testing::Bytes lastRows = testing::frameRowsByPixel(imageOf(changed));
        EXPECT_TRUE(
            std::equal(reader.pixels().begin(), reader.pixels().end(), lastRows.begin(), lastRows.end()))
            << "the last frame is the desktop's last picture";

        // The token given this time is kept for the next, which passes it.
        EXPECT_EQ(tokenAskedWith(), again ? QVariant(tokenOfTheFirst) : QVariant());
        const QString given = tokenGiven();
        ASSERT_FALSE(given.isEmpty());
        EXPECT_EQ(QString::fromStdString(readScreenCastToken(places())), given);
        tokenOfTheFirst = given;
    }
}

TEST_F(ScreenCastRecording, ARefusalInTheDesktopsDialogRefusesTheRecordingAndLeavesNoFile) {
    configure([](StandInScreenCast& p) { p.selectCode = 1; });
    SharedMonitor monitor;
    share(monitor);
    const QString path = file("refused.exe");
    Recording recording(m_folder.path(), path);
    ASSERT_TRUE(recording.started());
    const std::optional<RecordingOutcome> outcome = recording.outcome(false);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, RecordingEnd::CannotReadScreen);
    EXPECT_TRUE(outcome->detail.contains(QStringLiteral("取消"))) << outcome->detail.toStdString();
    EXPECT_TRUE(outcome->path.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(readScreenCastToken(places()), std::string());
}

TEST_F(ScreenCastRecording, TheDesktopEndingTheSharingEndsTheRecordingWithAFileThatPlays) {
    const struct {
        const char* what;
        bool portalCloses;  // else the stream goes away
    } cases[] = {{"the stream goes away", false}, {"the desktop closes the portal's session", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedMonitor monitor;
        ASSERT_TRUE(monitor.nodeId());
        share(monitor);
        const Picture first = pattern(kMonitor, 1);
        monitor.show(first, kFirstPointer, kWhole);
        monitor.startSending();
        const QString path = file(c.portalCloses ? "closed.exe" : "ended.exe");
        Recording recording(m_folder.path(), path);
        recording.watch(kFirstPointer);
        ASSERT_TRUE(recording.started());
        ASSERT_TRUE(recording.waitForPointer(3)) << "the recording did not get going";

        if (c.portalCloses) {
            QString session;
            configure([&session](StandInScreenCast& p) { session = p.sessionPath; });
            m_portal.closeSession(m_service, session);
        } else {
            monitor.endSharing();
        }
        const std::optional<RecordingOutcome> outcome = recording.outcome(false);
        ASSERT_TRUE(outcome) << "the recording went on";
        EXPECT_EQ(outcome->end, RecordingEnd::DesktopEnded) << outcome->detail.toStdString();
        EXPECT_FALSE(outcome->detail.isEmpty());
        EXPECT_EQ(outcome->path, path);

        const testing::Bytes bytes = testing::readWholeFile(path);
        RecordingReader reader;
        ASSERT_EQ(reader.open(bytes), ReadError::None);
        int records = 0;
        while (reader.nextRecord()) {
            ++records;
        }
        EXPECT_GE(records, 1);
        EXPECT_EQ(reader.malformedChunks(), 0u);
        const testing::Bytes rows = testing::frameRowsByPixel(imageOf(first));
        EXPECT_TRUE(std::equal(reader.pixels().begin(), reader.pixels().end(), rows.begin(), rows.end()));
    }
}

}  // namespace
}  // namespace pixvane
