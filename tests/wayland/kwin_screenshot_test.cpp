// KWin's ScreenShot2 calls on a private session bus, against a stand-in that
// answers as KWin does: the methods exist only with KWin's signature
// (a{sv}, h) -> a{sv}, the reply describes the pixels and goes out first,
// and the pixels follow through the pipe from another thread.
#include "wayland/kwin_screenshot.h"

#include "support/private_session_bus.h"
#include "support/qt_printers.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace pixvane {
namespace {

// What the stand-in answers to the next call.
struct Answer {
    QString error;          // an error reply by this name, when set
    QVariantMap described;  // the reply
    QByteArray pixels;      // written into the pipe after the reply
    bool holdPipe = false;  // keeps the pipe open, writing nothing
};

// Serves org.kde.KWin.ScreenShot2 with a Version property and two scriptable slots; the public
// fields are shared between the test thread and the object's thread, so every access takes
// `mutex`.
class StandInKWin : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWin.ScreenShot2")
    Q_PROPERTY(uint Version READ version)
  public:
    std::mutex mutex;
    uint versionNumber = 4;
    Answer answer;
    QString calledMethod;
    QVariantMap receivedOptions;

    // Read under the lock because the test changes versionNumber while the object's thread answers
    // property reads.
    uint version() {
        std::lock_guard<std::mutex> lock(mutex);
        return versionNumber;
    }

    // Joining the writers first lets each one finish and close its own descriptor; descriptors
    // kept by holdPipe stay open until this point.
    ~StandInKWin() override {
        for (std::thread& writer : m_writers) {
            writer.join();
        }
        for (const int fd : m_held) {
            ::close(fd);
        }
    }

  public slots:
    // Same D-Bus signature as KWin's method: (a{sv}, h) returning a{sv}.
    Q_SCRIPTABLE QVariantMap CaptureActiveWindow(const QVariantMap& options,
                                                 const QDBusUnixFileDescriptor& pipe) {
        return capture(QStringLiteral("CaptureActiveWindow"), options, pipe);
    }
    Q_SCRIPTABLE QVariantMap CaptureWorkspace(const QVariantMap& options,
                                              const QDBusUnixFileDescriptor& pipe) {
        return capture(QStringLiteral("CaptureWorkspace"), options, pipe);
    }

  private:
    QVariantMap capture(const QString& method, const QVariantMap& options,
                        const QDBusUnixFileDescriptor& pipe) {
        std::lock_guard<std::mutex> lock(mutex);
        calledMethod = method;
        receivedOptions = options;
        // An error reply of the configured name is sent, so the empty map returned here is never
        // seen by the caller.
        if (!answer.error.isEmpty()) {
            sendErrorReply(answer.error,
                           QStringLiteral("The process is not authorized to take a screenshot"));
            return {};
        }
        // The delayed reply keeps Qt from sending the slot's return value as a second reply; the
        // reply is sent by hand, before any pixel is written, so it arrives first.
        setDelayedReply(true);
        connection().send(message().createReply(answer.described));
        // A duplicate descriptor stays usable after the slot returns, whatever becomes of the
        // QDBusUnixFileDescriptor, for the writer thread or for m_held.
        const int fd = ::dup(pipe.fileDescriptor());
        // The write end stays open with nothing written, so the reader gets neither data nor
        // end-of-file and has to give up at its timeout.
        if (answer.holdPipe) {
            m_held.push_back(fd);
            return {};
        }
        // The pixels are captured by value so the thread never touches `answer`, which the test
        // may replace; a separate thread lets a picture larger than the pipe's buffer drain while
        // the reader reads.
        m_writers.emplace_back([fd, pixels = answer.pixels] {
            qsizetype done = 0;
            while (done < pixels.size()) {
                const ssize_t n =
                    ::write(fd, pixels.constData() + done, static_cast<std::size_t>(pixels.size() - done));
                // With SIGPIPE ignored, a closed reader makes write fail instead of killing the
                // process; the loop also resumes after partial writes.
                if (n <= 0) {
                    break;  // the reader has gone
                }
                done += n;
            }
            ::close(fd);
        });
        return {};
    }

    std::vector<std::thread> m_writers;
    std::vector<int> m_held;
};

// A private bus with the stand-in answering on its own thread, as KWin would
// from its own process.
class KWinScreenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        // A reader that stops early must not kill the stand-in's writer.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_FALSE(m_bus.address.isEmpty()) << "dbus-daemon did not start";
        // Two connections under different names act as separate peers, so each call goes through
        // the dbus-daemon like a real cross-process call.
        client = QDBusConnection::connectToBus(m_bus.address, QStringLiteral("client"));
        ASSERT_TRUE(client.isConnected());
        m_service = QDBusConnection::connectToBus(m_bus.address, QStringLiteral("service"));
        ASSERT_TRUE(m_service.isConnected());
        // Answering on m_thread lets the test thread block inside takeKWinScreenshot without
        // deadlocking the service.
        m_thread.start();
        kwin.moveToThread(&m_thread);
    }

    // moveToThread has to run in the object's current thread, hence the blocking invoke; kwin must
    // be back on the test thread before m_thread stops and before kwin, declared last, is
    // destroyed first.
    void TearDown() override {
        m_service.unregisterService(QStringLiteral("org.kde.KWin"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QThread* testThread = QThread::currentThread();
        QMetaObject::invokeMethod(
            &kwin, [&] { kwin.moveToThread(testThread); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // Kept out of SetUp so a test can first check behaviour with no service on the bus.
    void startKWin() {
        ASSERT_TRUE(m_service.registerObject(
            QStringLiteral("/org/kde/KWin/ScreenShot2"), &kwin,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties));
        ASSERT_TRUE(m_service.registerService(QStringLiteral("org.kde.KWin")));
    }

    // Locked because the object's thread reads `answer` inside capture.
    void answerWith(const Answer& answer) {
        std::lock_guard<std::mutex> lock(kwin.mutex);
        kwin.answer = answer;
    }

    PrivateSessionBus m_bus;
    // QDBusConnection has no default constructor; this one is unconnected until SetUp assigns it.
    QDBusConnection client{QString()};
    QDBusConnection m_service{QString()};
    QThread m_thread;
    StandInKWin kwin;
};

// qRgb keeps the low eight bits of each channel, so the pattern wraps: x = 40 gives red 280 & 0xff
// = 24.
QImage patterned(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, qRgb(x * 7, y * 5, (x ^ y) & 0xff));
        }
    }
    return picture;
}

// `picture` as KWin describes it and writes it, with `padding` bytes of
// noise after each row.
Answer described(const QImage& picture, int padding) {
    Answer answer;
    // For these 32-bit formats QImage's row length is width × 4, for example 160 bytes at width
    // 40.
    const qsizetype rowBytes = picture.bytesPerLine();
    for (int y = 0; y < picture.height(); ++y) {
        answer.pixels.append(reinterpret_cast<const char*>(picture.constScanLine(y)), rowBytes);
        // The 0xee bytes after each row make stride = rowBytes + padding, so the reader must skip
        // them and not treat them as pixels.
        answer.pixels.append(padding, '\xee');
    }
    answer.described = {
        {QStringLiteral("type"), QStringLiteral("raw")},
        {QStringLiteral("format"), static_cast<uint>(picture.format())},
        {QStringLiteral("width"), static_cast<uint>(picture.width())},
        {QStringLiteral("height"), static_cast<uint>(picture.height())},
        {QStringLiteral("stride"), static_cast<uint>(rowBytes + padding)},
        {QStringLiteral("scale"), 1.0},
    };
    return answer;
}

TEST_F(KWinScreenshot, ThePixelsArriveAsKWinDescribesThem) {
    startKWin();
    struct Case {
        const char* what;
        KWinTarget target;
        QImage::Format sent;
        QSize size;
        int padding;
        bool transparentCorner;
        QImage::Format got;
    };
    // Premultiplied input comes back as ARGB32 and RGBX8888 as RGB32; 1920 × 1080 × 4 = 8,294,400
    // bytes is far more than a pipe buffers, so reading must go on while the writer writes.
    const std::vector<Case> cases = {
        {"a window with a see-through corner, rows padded",
         KWinTarget::ActiveWindow,
         QImage::Format_ARGB32_Premultiplied,
         {40, 30},
         12,
         true,
         QImage::Format_ARGB32},
        {"a workspace far larger than a pipe holds",
         KWinTarget::Workspace,
         QImage::Format_RGB32,
         {1920, 1080},
         0,
         false,
         QImage::Format_RGB32},
        {"bytes in memory order, odd width, rows padded",
         KWinTarget::Workspace,
         QImage::Format_RGBX8888,
         {33, 7},
         4,
         false,
         QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage expected = patterned(c.size.width(), c.size.height());
        QImage sent = expected.convertToFormat(c.sent);
        if (c.transparentCorner) {
            // A fully transparent pixel is 0,0,0,0 both premultiplied and straight, so setting it
            // on both images keeps them equal after conversion.
            sent.setPixel(0, 0, qRgba(0, 0, 0, 0));
            expected.setPixel(0, 0, qRgba(0, 0, 0, 0));
        }
        answerWith(described(sent, c.padding));

        const KWinShot shot = takeKWinScreenshot(client, c.target, 10000);
        ASSERT_FALSE(shot.picture.isNull()) << shot.why.toStdString();
        EXPECT_FALSE(shot.denied);
        EXPECT_EQ(shot.picture.format(), c.got);
        EXPECT_TRUE(shot.picture == expected.convertToFormat(c.got)) << "the pixels differ";

        const bool window = c.target == KWinTarget::ActiveWindow;
        std::lock_guard<std::mutex> lock(kwin.mutex);
        EXPECT_EQ(kwin.calledMethod,
                  window ? QStringLiteral("CaptureActiveWindow") : QStringLiteral("CaptureWorkspace"));
        const QVariantMap& options = kwin.receivedOptions;
        EXPECT_TRUE(options.value(QStringLiteral("native-resolution")).toBool());
        // A default of true makes a missing include-cursor count as a failure, not as false; the
        // same holds for include-shadow.
        EXPECT_FALSE(options.value(QStringLiteral("include-cursor"), true).toBool());
        EXPECT_EQ(options.value(QStringLiteral("include-decoration")).toBool(), window);
        if (window) {
            EXPECT_FALSE(options.value(QStringLiteral("include-shadow"), true).toBool());
        }
    }
}

TEST_F(KWinScreenshot, AnAnswerThatDoesNotFitItsPixelsGivesNoPicture) {
    startKWin();
    // 40×30 at four bytes a pixel: 160 bytes a row, 4800 in all.
    const Answer truth = described(patterned(40, 30).convertToFormat(QImage::Format_ARGB32_Premultiplied), 0);
    struct Case {
        const char* what;
        const char* key;
        QVariant value;
        const char* why;  // part of the reason
    };
    // Height 31 expects 31 × 160 = 4960 bytes against the 4800 sent; 29 expects 4640; a stride of
    // 164 needs 30 × 164 = 4920; a stride of 156 is shorter than a 160-byte row; a width of 40
    // given as int is a D-Bus int32 where uint32 is required.
    const std::vector<Case> cases = {
        {"fewer pixels than described", "height", 31U, "描述不符"},
        {"more pixels than described", "height", 29U, "描述不符"},
        {"a stride longer than the rows sent", "stride", 164U, "描述不符"},
        {"rows narrower than the width", "stride", 156U, "每行字节数"},
        {"an absurd width", "width", 100000U, "尺寸不合理"},
        {"no height", "height", 0U, "尺寸不合理"},
        {"a format QImage does not have", "format", 9999U, "无法识别"},
        {"a format needing a colour table", "format", static_cast<uint>(QImage::Format_Indexed8), "无法识别"},
        {"a width of another D-Bus type", "width", 40, "不完整"},
        {"not raw pixels", "type", QStringLiteral("png"), "不是原始像素"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer lie = truth;
        // QVariantMap::insert replaces the existing key's value in this copy.
        lie.described.insert(QString::fromLatin1(c.key), c.value);
        answerWith(lie);
        const KWinShot shot = takeKWinScreenshot(client, KWinTarget::Workspace, 10000);
        EXPECT_TRUE(shot.picture.isNull());
        EXPECT_FALSE(shot.denied);
        EXPECT_TRUE(shot.why.contains(QString::fromUtf8(c.why))) << shot.why.toStdString();
    }

    SCOPED_TRACE("the pipe kept open with nothing in it");
    Answer silent = truth;
    silent.holdPipe = true;
    answerWith(silent);
    // A short timeout keeps the test quick, since the held pipe never delivers data or
    // end-of-file.
    const KWinShot shot = takeKWinScreenshot(client, KWinTarget::Workspace, 500);
    EXPECT_TRUE(shot.picture.isNull());
    EXPECT_TRUE(shot.why.contains(QStringLiteral("没有及时"))) << shot.why.toStdString();
}

TEST_F(KWinScreenshot, KWinsRefusalIsTold) {
    startKWin();
    struct Case {
        const char* error;
        bool denied;
        const char* why;  // part of the reason
    };
    // Only the NoAuthorized error counts as denied, and its reason names the desktop-file key
    // involved; the other errors are refusals with other reasons.
    const std::vector<Case> cases = {
        {"org.kde.KWin.ScreenShot2.Error.NoAuthorized", true, "X-KDE-DBUS-Restricted-Interfaces"},
        {"org.kde.KWin.ScreenShot2.Error.InvalidWindow", false, "活动窗口"},
        {"org.kde.KWin.ScreenShot2.Error.Cancelled", false, "Cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Answer refusal;
        refusal.error = QString::fromLatin1(c.error);
        answerWith(refusal);
        const KWinShot shot = takeKWinScreenshot(client, KWinTarget::ActiveWindow, 10000);
        EXPECT_TRUE(shot.picture.isNull());
        EXPECT_EQ(shot.denied, c.denied);
        EXPECT_TRUE(shot.why.contains(QString::fromUtf8(c.why))) << shot.why.toStdString();
    }
}

TEST_F(KWinScreenshot, WhatKWinOffersFollowsItsVersion) {
    // No service is registered yet, so nothing is offered and a take fails without being counted
    // as denied.
    for (const KWinTarget target : {KWinTarget::ActiveWindow, KWinTarget::Workspace}) {
        EXPECT_FALSE(kwinOffersScreenshot(client, target));
        const KWinShot shot = takeKWinScreenshot(client, target, 5000);
        EXPECT_TRUE(shot.picture.isNull());
        EXPECT_FALSE(shot.denied);
        EXPECT_TRUE(shot.why.contains(QStringLiteral("没有提供"))) << shot.why.toStdString();
    }

    startKWin();
    struct Case {
        uint version;
        bool window;
        bool workspace;
    };
    // Version 1 offers neither, 2 only the active window, 3 both; 5 checks that versions above 3
    // keep both.
    for (const Case& c :
         std::vector<Case>{{1, false, false}, {2, true, false}, {3, true, true}, {5, true, true}}) {
        SCOPED_TRACE(c.version);
        {
            std::lock_guard<std::mutex> lock(kwin.mutex);
            kwin.versionNumber = c.version;
        }
        EXPECT_EQ(kwinOffersScreenshot(client, KWinTarget::ActiveWindow), c.window);
        EXPECT_EQ(kwinOffersScreenshot(client, KWinTarget::Workspace), c.workspace);
    }
}

}  // namespace
}  // namespace pixvane

#include "kwin_screenshot_test.moc"
