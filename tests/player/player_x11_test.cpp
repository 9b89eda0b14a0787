// The pixvane-player executable under a real X server with a window manager:
// a recording file runs by itself, and the exit codes others rely on.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "player/player_window.h"
#include "recording/format/recording_test_support.h"
#include "support/x11_helpers.h"

namespace pixvane {
namespace {

using namespace testing_x11;
using testing::Bytes;

Bytes readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const Bytes& bytes, bool executable) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (executable) {
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    return path;
}

// Waits for a visible window of `process` whose name matches `name` (a
// regular expression) and presses Return in it until the process ends: a
// key that arrives before the box has the focus is lost.
bool confirmAndWaitForTheEnd(QProcess& process, const QString& name) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        QString found;
        const bool shown = waitUntil(
            [&] {
                found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(process.processId()),
                                 QStringLiteral("--name"), name});
                return !found.isEmpty() || process.state() == QProcess::NotRunning;
            },
            15000);
        if (!shown || found.isEmpty()) {
            return false;
        }
        const QString window = found.split(QLatin1Char('\n')).constFirst();
        // Without --sync: it waits for a change, and a box that is already
        // active never changes.
        xdotool({QStringLiteral("windowactivate"), window});
        QTest::qWait(300);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        if (process.waitForFinished(1000)) {
            return true;
        }
    }
    return false;
}

TEST(PlayerExecutable, RecordingFilePlaysItselfAndEndsWithCodeZero) {
    // The player's own bytes hold the section marker (the reader's search
    // constant); the data is found from the end of the file all the same.
    const Bytes player = readAll(QStringLiteral(PIXVANE_PLAYER_EXECUTABLE));
    EXPECT_GE(testing::countOf(player, recording::kSectionMarker), 1u);

    testing::ScreenSequence sequence(64, 48, 3);
    std::vector<testing::Screen> screens;
    for (int i = 0; i < 5; ++i) {
        screens.push_back(sequence.changeRect(i * 10, i * 5, 12, 12));
    }
    const auto written = testing::record(64, 48, screens, recording::kRecordBufferSize, player);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("录象.exe"), written.file, true);

    QProcess recordingFile;
    recordingFile.setWorkingDirectory(QDir::tempPath());
    recordingFile.start(path, {});
    ASSERT_TRUE(recordingFile.waitForStarted());
    // The window is named after the file it plays; then the end is told.
    QString window;
    EXPECT_TRUE(waitUntil(
        [&] {
            window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(recordingFile.processId()),
                              QStringLiteral("--name"), QStringLiteral("^录象\\.exe$")});
            return !window.isEmpty();
        },
        15000));
    ASSERT_TRUE(confirmAndWaitForTheEnd(recordingFile, QStringLiteral("^信息$")));
    EXPECT_EQ(recordingFile.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(recordingFile.exitCode(), player::kExitFinished);
}

TEST(PlayerExecutable, RefusedFilesEndWithTheirOwnCodes) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        Bytes bytes;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"plain.txt", testing::bytesOf("no recording\n"), player::kExitNotARecording},
        {"huge.exe", testing::assembleFile(26000, 27000, 0, {}), player::kExitCannotPlay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, QString::fromUtf8(c.name), c.bytes, false);
        QProcess playerProcess;
        playerProcess.start(QStringLiteral(PIXVANE_PLAYER_EXECUTABLE), {path});
        ASSERT_TRUE(playerProcess.waitForStarted());
        // The box has no title of its own; Qt names it after the program.
        ASSERT_TRUE(confirmAndWaitForTheEnd(playerProcess, QStringLiteral("^Pixvane$")));
        EXPECT_EQ(playerProcess.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(playerProcess.exitCode(), c.exitCode);
    }
}

// The box of a refused file: in the middle of the screen the pointer is on,
// wide enough for its title, and alone (no empty player window behind it).
TEST(PlayerExecutable, TheWrongFileBoxIsCentredOnThePointersScreenWithItsTitleWhole) {
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, QStringLiteral("plain.txt"), testing::bytesOf("no recording\n"), false);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("200")});
    QProcess playerProcess;
    playerProcess.start(QStringLiteral(PIXVANE_PLAYER_EXECUTABLE), {path});
    ASSERT_TRUE(playerProcess.waitForStarted());
    QString windows;
    ASSERT_TRUE(waitUntil(
        [&] {
            windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--pid"), QString::number(playerProcess.processId())});
            return !windows.isEmpty() && !frameRect(windows.split(QLatin1Char('\n')).constFirst()).isEmpty();
        },
        15000));
    QTest::qWait(500);  // the window manager places it
    windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(playerProcess.processId())});
    const QStringList shown = windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(shown.size(), 1) << windows.toStdString();
    EXPECT_EQ(xdotool({QStringLiteral("getwindowname"), shown.first()}).trimmed(), QStringLiteral("Pixvane"));
    const QRect box = frameRect(shown.first());
    const QPoint screenCentre(1920 / 2, 1080 / 2);
    EXPECT_LE((box.center() - screenCentre).manhattanLength(), 80)
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    EXPECT_GE(box.width(), 300);
    ASSERT_TRUE(confirmAndWaitForTheEnd(playerProcess, QStringLiteral("^Pixvane$")));
    EXPECT_EQ(playerProcess.exitCode(), player::kExitNotARecording);
}

}  // namespace
}  // namespace pixvane
