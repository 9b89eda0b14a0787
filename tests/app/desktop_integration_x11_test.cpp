// The real program as a desktop starts it: installed under a prefix, where
// its files go to the user's own folders, and started a second time, when
// the first comes forward instead.

#include "support/copied_program.h"
#include "support/private_x_server.h"
#include "support/same_pixels.h"
#include "support/x11_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace pixvane {
namespace {

using testing_x11::frameRect;
using testing_x11::rootDump;
using testing_x11::run;
using testing_x11::waitUntil;
using testing_x11::xdotool;

// The main window of the program with this process id, once it is shown.
QString waitForWindow(const QProcess& program) {
    QString id;
    waitUntil(
        [&] {
            id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(program.processId()), QStringLiteral("--name"),
                          QStringLiteral("^Pixvanev1\\.0  ")})
                     .split(QLatin1Char('\n'))
                     .constFirst();
            return !id.isEmpty();
        },
        15000);
    return id;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void stop(QProcess& program) {
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished();
    }
}

// Hands `path` and everything under it to `owner`.
bool giveTo(const QString& path, uid_t user, gid_t group) {
    if (::chown(QFile::encodeName(path).constData(), user, group) != 0) {
        return false;
    }
    QDirIterator below(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (below.hasNext()) {
        if (::chown(QFile::encodeName(below.next()).constData(), user, group) != 0) {
            return false;
        }
    }
    return true;
}

// An installed program (its launcher beside its bin folder), and a copy in
// a folder its user cannot write (run as "nobody": root writes anywhere),
// keep their files in the user's own folders.
TEST(DesktopIntegration, AnInstalledOrReadOnlyProgramKeepsItsFilesInTheUsersFolders) {
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "installed" : "read-only folder");
        const passwd* nobody = ::getpwnam("nobody");
        if (!installed && (::geteuid() != 0 || nobody == nullptr)) {
            continue;  // only root can start it as another user
        }
        QTemporaryDir root;
        // Others may pass through; only the owner writes.
        QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                               QFile::ExeGroup);
        const QString prefix = root.filePath(QStringLiteral("usr"));
        const QString home = root.filePath(QStringLiteral("home"));
        const QString exe = prefix + QStringLiteral("/bin/pixvane");
        ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
        ASSERT_TRUE(copyProgram(exe, prefix + QStringLiteral("/lib/pixvane")));
        if (installed) {
            ASSERT_TRUE(
                writeFile(prefix + QStringLiteral("/share/applications/io.github.pixvane.Pixvane.desktop"),
                          "[Desktop Entry]\n"));
        }
        // A pictures folder named by the desktop's user folders; no videos folder.
        ASSERT_TRUE(writeFile(home + QStringLiteral("/.config/user-dirs.dirs"),
                              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Bilder")));
        ASSERT_TRUE(writeFile(home + QStringLiteral("/.config/pixvane/config.ini"), "[Save]\nMethod=auto\n"));

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        program.setProcessEnvironment(environment);
        if (installed) {
            program.start(exe, {});
        } else {
            ASSERT_TRUE(giveTo(home, nobody->pw_uid, nobody->pw_gid));
            // setpriv runs the program itself, under this process id.
            program.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                                      QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                                      QStringLiteral("--clear-groups"), exe});
        }
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_FALSE(waitForWindow(program).isEmpty());

        // F10 saves automatically, as the config.ini in the user's folder says.
        const QString shots = home + QStringLiteral("/Bilder/截屏文件");
        xdotool({QStringLiteral("key"), QStringLiteral("F10")});
        EXPECT_TRUE(waitUntil([&] { return !filesIn(shots).isEmpty(); }, 15000)) << shots.toStdString();
        EXPECT_TRUE(QDir(home + QStringLiteral("/录象文件")).exists()) << "no videos folder: the home folder";
        EXPECT_EQ(filesIn(prefix + QStringLiteral("/bin")), QStringList{QStringLiteral("pixvane")});
        stop(program);
    }
}

TEST(DesktopIntegration, ASecondStartBringsTheFirstForwardAndEnds) {
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("pixvane"));
    ASSERT_TRUE(copyProgram(exe));
    QProcess first;
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted());
    const QString window = waitForWindow(first);
    ASSERT_FALSE(window.isEmpty());
    xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});

    QProcess second;
    second.start(exe, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return xdotool({QStringLiteral("getactivewindow")}) == window; }, 5000))
        << "the first window did not come forward";
    EXPECT_EQ(first.state(), QProcess::Running);

    // A crashed first instance leaves its socket behind; it must not keep
    // the next start from running.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    first.waitForFinished();
    QProcess next;
    next.start(exe, {});
    ASSERT_TRUE(next.waitForStarted());
    EXPECT_FALSE(waitForWindow(next).isEmpty()) << "the next start did not run";
    EXPECT_EQ(next.state(), QProcess::Running);
    stop(next);
}

// Two monitors side by side on one X screen: the window opens on the monitor
// the pointer is on, F11 takes a window on the second monitor, F12 covers
// both.
TEST(DesktopIntegration, OnTwoMonitorsTheProgramFollowsThePointerAndTakesWindowsOnEither) {
    MonitorsXServer server(QSize(1920, 1080), {QRect(0, 0, 960, 1080), QRect(960, 0, 960, 1080)});
    if (!server.isReady() && ::geteuid() != 0) {
        GTEST_SKIP() << server.why().toStdString();
    }
    ASSERT_TRUE(server.isReady()) << server.why().toStdString();
    const QString display = server.display();
    const auto on = [&](const QStringList& command) {
        return run(command.first(), command.mid(1), nullptr, display);
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);

    QProcess manager;
    manager.setProcessEnvironment(environment);
    manager.start(QStringLiteral("openbox"), {});
    ASSERT_TRUE(manager.waitForStarted());
    QProcess other;
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("400x300+1300+300"),
                                          QStringLiteral("-name"), QStringLiteral("pixvane-second-monitor")});
    QString client;
    ASSERT_TRUE(waitUntil(
        [&] {
            client = on({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--classname"), QStringLiteral("pixvane-second-monitor")})
                         .split(QLatin1Char('\n'))
                         .constFirst();
            return !client.isEmpty();
        },
        15000));
    on({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QStringLiteral("--sync"),
        QStringLiteral("1500"), QStringLiteral("700")});

    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("pixvane"));
    ASSERT_TRUE(copyProgram(exe));
    const QString shots = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(shots));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("config.ini")),
                          "[Save]\nMethod=auto\nPath=" + QFile::encodeName(shots) + "\nMode=bmp\n"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(exe, {});
    ASSERT_TRUE(program.waitForStarted());
    QString window;
    ASSERT_TRUE(waitUntil(
        [&] {
            window = on({QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(program.processId()),
                         QStringLiteral("--name"), QStringLiteral("^Pixvanev1\\.0  ")})
                         .split(QLatin1Char('\n'))
                         .constFirst();
            return !window.isEmpty();
        },
        15000));
    EXPECT_GE(frameRect(window, display).left(), 960) << "not on the pointer's monitor";

    // F11 with the window on the second monitor in front.
    on({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"), client});
    const QRect frame = frameRect(client, display);
    ASSERT_GE(frame.left(), 960);
    QTest::qWait(300);  // for the raised window to draw itself
    const QImage screen = rootDump(display);
    on({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("F11")});
    // The picture's own name, not the hidden file it is written under first.
    const auto pictures = [&] { return QDir(shots).entryList(QDir::Files); };
    ASSERT_TRUE(waitUntil([&] { return pictures().size() == 1; }, 15000));
    const QImage saved =
        QImage(QDir(shots).filePath(pictures().constFirst())).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(saved.size(), frame.size());
    EXPECT_TRUE(samePixels(saved, screen.copy(frame)));

    // F12: the frozen screen covers both monitors.
    on({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("F12")});
    EXPECT_TRUE(waitUntil(
        [&] {
            return on({QStringLiteral("xwininfo"), QStringLiteral("-root"), QStringLiteral("-children")})
                .contains(QStringLiteral("1920x1080+0+0"));
        },
        10000))
        << "no window over the whole screen";
    on({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("Escape")});
    stop(program);
    stop(other);
    stop(manager);
}

}  // namespace
}  // namespace pixvane
