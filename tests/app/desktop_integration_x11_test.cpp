// The real program as a desktop starts it: installed under a prefix, where
// its files go to the user's own folders, and started a second time, when
// the first comes forward instead.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>

#include "support/x11_helpers.h"

namespace pixvane {
namespace {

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

TEST(DesktopIntegration, AnInstalledProgramKeepsItsFilesInTheUsersFolders) {
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("usr"));
    const QString home = root.filePath(QStringLiteral("home"));
    const QString exe = prefix + QStringLiteral("/bin/pixvane");
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PIXVANE_EXECUTABLE), exe));
    ASSERT_TRUE(writeFile(prefix + QStringLiteral("/share/applications/io.github.pixvane.Pixvane.desktop"),
                          "[Desktop Entry]\n"));
    // A pictures folder named by the desktop's user folders; no videos folder.
    ASSERT_TRUE(
        writeFile(home + QStringLiteral("/.config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Bilder")));
    ASSERT_TRUE(writeFile(home + QStringLiteral("/.config/pixvane/config.ini"), "[Save]\nMethod=auto\n"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    program.setProcessEnvironment(environment);
    program.start(exe, {});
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

TEST(DesktopIntegration, ASecondStartBringsTheFirstForwardAndEnds) {
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("pixvane"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PIXVANE_EXECUTABLE), exe));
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

}  // namespace
}  // namespace pixvane
