// The real program recording a wlroots desktop of its own (a second headless
// sway, started here) when the compositor ends: Qt's Wayland plugin leaves
// the process at once when its connection breaks, and the recording must
// still be a file that plays every picture recorded until then, as on X11
// when the X server goes.
#include "support/copied_program.h"
#include "support/recording_summary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>

namespace pixvane {
namespace {

bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (done()) {
            return true;
        }
        QTest::qWait(50);
    }
    return done();
}

// A headless sway with one 1920 x 1080 output and no input devices, as
// scripts/with-headless-sway starts one: run by root, the compositor runs
// as nobody (sway refuses root) in a runtime folder of its own.
class PrivateSway {
  public:
    PrivateSway() {
        if (!m_work.isValid()) {
            return;
        }
        QFile::setPermissions(m_work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther);
        m_runtime = m_work.filePath(QStringLiteral("sway"));
        const QString config = m_work.filePath(QStringLiteral("config"));
        QDir().mkdir(m_runtime);
        ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
        {
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly)) {
                return;
            }
            file.write(
                "output HEADLESS-1 resolution 1920x1080 position 0 0 scale 1\n"
                "output HEADLESS-1 bg #203040 solid_color\n"
                "default_border none\n");
        }
        ::chmod(QFile::encodeName(config).constData(), 0644);
        QStringList command;
        if (::geteuid() == 0) {
            if (::chown(QFile::encodeName(m_runtime).constData(), 65534, 65534) != 0) {
                return;
            }
            command = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                       QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
        }
        command += {QStringLiteral("env"),
                    QStringLiteral("-i"),
                    QStringLiteral("PATH=") + qEnvironmentVariable("PATH"),
                    QStringLiteral("HOME=") + m_runtime,
                    QStringLiteral("XDG_RUNTIME_DIR=") + m_runtime,
                    QStringLiteral("WLR_BACKENDS=headless"),
                    QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"),
                    QStringLiteral("WLR_RENDERER=pixman"),
                    QStringLiteral("WLR_HEADLESS_OUTPUTS=1"),
                    QStringLiteral("sway"),
                    QStringLiteral("-c"),
                    config};
        m_sway.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_sway.setStandardOutputFile(QProcess::nullDevice());
        m_sway.start(command.first(), command.mid(1));
        if (!m_sway.waitForStarted()) {
            return;
        }
        waitUntil(
            [this] {
                const QDir runtime(m_runtime);
                const QStringList sockets =
                    runtime.entryList({QStringLiteral("wayland-*")}, QDir::System | QDir::Files);
                const QStringList ipc =
                    runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System | QDir::Files);
                for (const QString& name : sockets) {
                    if (!name.endsWith(QStringLiteral(".lock"))) {
                        m_socket = runtime.filePath(name);
                    }
                }
                if (!ipc.isEmpty()) {
                    m_ipc = runtime.filePath(ipc.first());
                }
                return !m_socket.isEmpty() && !m_ipc.isEmpty();
            },
            10000);
    }
    ~PrivateSway() { end(SIGKILL); }
    PrivateSway(const PrivateSway&) = delete;
    PrivateSway& operator=(const PrivateSway&) = delete;

    bool isReady() const { return !m_socket.isEmpty() && !m_ipc.isEmpty(); }
    QString socket() const { return m_socket; }
    QString ipc() const { return m_ipc; }
    // A picture where the compositor (not this user, when run by root) can
    // read it.
    QString place(const QImage& picture, const QString& name) const {
        const QString path = m_work.filePath(name);
        // Uncompressed: noise would take long to pack, for nothing.
        if (!picture.save(path, "PNG", 100)) {
            return {};
        }
        ::chmod(QFile::encodeName(path).constData(), 0644);
        return path;
    }

    bool command(const QStringList& words) const {
        QProcess message;
        message.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), m_ipc} + words);
        return message.waitForFinished(10000) && message.exitCode() == 0;
    }

    void end(int signal) {
        if (m_sway.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_sway.processId()), signal);
            m_sway.waitForFinished(10000);
        }
        if (m_sway.state() != QProcess::NotRunning) {
            m_sway.kill();
            m_sway.waitForFinished(10000);
        }
    }

  private:
    QTemporaryDir m_work;
    QString m_runtime;
    QString m_socket;
    QString m_ipc;
    QProcess m_sway;
};

// A copy of the program in a folder of its own, run on `sway`.
struct ProgramOnSway {
    explicit ProgramOnSway(const PrivateSway& sway) {
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        ready = dir.isValid() && copyProgram(exe = dir.filePath(QStringLiteral("pixvane"))) &&
                QDir().mkdir(runtime) && ::chmod(QFile::encodeName(runtime).constData(), 0700) == 0;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), sway.socket());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
    }
    bool start(const QStringList& arguments) {
        process.start(exe, arguments);
        return ready && process.waitForStarted();
    }

    QTemporaryDir dir;
    QString exe;
    bool ready = false;
    QProcess process;
};

TEST(CompositorGone, ARecordingUnderWayIsFinishedIntoAFileThatPlaysUpToThen) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateSway sway;
        ASSERT_TRUE(sway.isReady()) << "sway did not start";
        ProgramOnSway run(sway);
        QProcess& program = run.process;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString path = run.dir.filePath(QStringLiteral("rec.exe"));
        ASSERT_TRUE(run.start({QStringLiteral("record"), QStringLiteral("-o"), path}));
        ASSERT_TRUE(waitUntil([&] { return !program.readAllStandardOutput().isEmpty(); }, 15000))
            << "the recording did not start";

        // Ten changes over about three seconds: a background of noise, then
        // the same with a square moved along. The noise makes finishing the
        // file take a while (it compresses badly), and the squares are small
        // changes, so that everything recorded is still in the recorder's
        // hands when the desktop goes, none of it written in a chunk yet.
        QImage noise(1920, 1080, QImage::Format_RGB32);
        std::mt19937 random(5);
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
            }
        }
        for (int step = 0; step < 10; ++step) {
            QImage picture = noise;
            QPainter(&picture).fillRect(100 + step * 120, 300, 64, 64, QColor(240, 30, 90));
            const QString file = sway.place(picture, QStringLiteral("background-%1.png").arg(step));
            ASSERT_FALSE(file.isEmpty());
            ASSERT_TRUE(sway.command({QStringLiteral("output"), QStringLiteral("HEADLESS-1"),
                                      QStringLiteral("bg"), file, QStringLiteral("stretch")}));
            QTest::qWait(300);
        }
        sway.end(c.signal);
        ASSERT_TRUE(program.waitForFinished(30000)) << "the program went on without its desktop";

        const RecordingSummary played = summariseRecording(path);
        ASSERT_TRUE(played.opened);
        EXPECT_EQ(played.width, 1920);
        EXPECT_EQ(played.height, 1080);
        EXPECT_GE(played.records, 8) << "the pictures recorded before the desktop went";
        EXPECT_GE(played.duration, 2500) << "the time recorded before the end is kept";
        EXPECT_EQ(played.malformedChunks, 0u);
        EXPECT_TRUE(QFileInfo(path).isExecutable());
    }
}

// The same desktop going away while a command waits for a region to be
// dragged: a failure said in the user's words, not Qt's English line and its
// exit code 1, which the command line means as "cancelled".
TEST(CompositorGone, ACaptureUnderWayFailsWithItsReason) {
    PrivateSway sway;
    ASSERT_TRUE(sway.isReady()) << "sway did not start";
    ProgramOnSway run(sway);
    QProcess& program = run.process;
    const QString path = run.dir.filePath(QStringLiteral("region.png"));
    ASSERT_TRUE(run.start({QStringLiteral("capture"), QStringLiteral("region"), QStringLiteral("-o"), path}));
    // The frozen screen is up once the compositor shows a window of ours.
    EXPECT_TRUE(waitUntil(
        [&] {
            QProcess tree;
            tree.start(QStringLiteral("swaymsg"),
                       {QStringLiteral("-s"), sway.ipc(), QStringLiteral("-t"), QStringLiteral("get_tree")});
            return tree.waitForFinished(10000) && tree.readAllStandardOutput().contains("\"pid\"") &&
                   program.state() == QProcess::Running;
        },
        15000));
    QTest::qWait(500);
    sway.end(SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2) << "a failure, not a cancellation (1)";
    const QString error = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("断开"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Wayland connection"))) << "no English line of the toolkit";
    EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace pixvane
