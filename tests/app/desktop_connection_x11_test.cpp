// A command with no desktop to reach, or whose desktop goes away under it:
// told in the user's words, with the failure code, never as a crash or a
// cancellation.
#include "command_line_x11_fixture.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace pixvane {
namespace {

class DesktopConnectionOnX11 : public CommandLineOnX11 {
  protected:
    Outcome commandIn(const QProcessEnvironment& environment, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(m_exe, arguments);
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
    }
    static bool allChinese(const QString& error) {
        // Every line says why in Chinese; none is the toolkit's English.
        for (const QString& line : error.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) {
                return false;
            }
        }
        return !error.isEmpty();
    }
};

TEST_F(DesktopConnectionOnX11, NoDesktopToReachIsAFailureSaidInChinese) {
    struct Case {
        const char* what;
        const char* display;  // nullptr: not set
        const char* wayland;
    };
    const Case cases[] = {
        {"nothing set", nullptr, nullptr},
        {"an X display nobody serves", ":97", nullptr},
        {"a Wayland display nobody serves", nullptr, "wayland-nobody"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment environment = this->environment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.display != nullptr) {
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        }
        if (c.wayland != nullptr) {
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.wayland));
        }
        const QString path = m_dir.filePath(QStringLiteral("x.png"));
        const Outcome outcome = commandIn(
            environment, {QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-o"), path});
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(allChinese(outcome.error)) << outcome.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(DesktopConnectionOnX11, TheDesktopGoingAwayDuringACaptureIsAFailure) {
    // An X server of the test's own, ended while the region is being chosen.
    // -noreset: a server that resets when its last client leaves (the probe
    // below) refuses the next one for a moment.
    QString display;
    for (int n = 150; n < 200 && display.isEmpty(); ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
            display = QStringLiteral(":%1").arg(n);
        }
    }
    ASSERT_FALSE(display.isEmpty());
    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                  QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(waitUntil(
        [&] {
            int code = 0;
            run(QStringLiteral("xdpyinfo"), {}, &code, display);
            return code == 0;
        },
        10000));
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(m_exe, {QStringLiteral("capture"), QStringLiteral("region"), QStringLiteral("-o"),
                          m_dir.filePath(QStringLiteral("x.png"))});
    ASSERT_TRUE(process.waitForStarted());
    // The frozen screen is up once a window of the program is on that display.
    waitUntil(
        [&] {
            int code = 0;
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                 QStringLiteral("pixvane")},
                &code, display);
            return code == 0 || process.state() == QProcess::NotRunning;
        },
        10000);
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    // Ended as a logout ends it; it takes its lock and socket files along.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
    ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2) << "a failure, not a cancellation (1)";
    const QString error = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(allChinese(error)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("断开"))) << "the desktop went away, said as such";
}

}  // namespace
}  // namespace pixvane
