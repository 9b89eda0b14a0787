// The pixvane-player executable under a real X server with a window manager:
// a recording file runs by itself, and the exit codes others rely on.

#include "player/player_window.h"
#include "recording/format/recording_test_support.h"
#include "support/x11_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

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

// A picture where every pixel differs from its neighbours: any scaling,
// even by 0.98, changes many of them.
QRgb finePattern(int x, int y) {
    return qRgb((x * 7 + y * 13) & 0xFF, (x * x + 3 * y) & 0xFF, ((x ^ y) * 5) & 0xFF);
}

// A W x H recording of one frame, coloured by `colour`, that lasts a minute;
// the pointer is drawn off the picture.
Bytes stillRecording(int width, int height, const std::function<QRgb(int, int)>& colour) {
    Bytes frame;
    testing::appendRecord(frame, FrameRecord{-300, -300, 0, static_cast<std::int16_t>(height)});
    Bytes row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            row[x * 3] = static_cast<std::uint8_t>(qBlue(c));
            row[x * 3 + 1] = static_cast<std::uint8_t>(qGreen(c));
            row[x * 3 + 2] = static_cast<std::uint8_t>(qRed(c));
        }
        testing::appendSpan(frame, 55 + (height - 1 - y) * width * 3, row);
    }
    Bytes later;
    testing::appendRecord(later, FrameRecord{-300, -300, 60'000, 0});
    return testing::assembleFile(width, height, 60'000, {frame, later});
}

// The client rectangle of the maximised window the player `process` shows.
QRect maximisedPlayerWindow(const QProcess& process) {
    QRect client;
    waitUntil(
        [&] {
            const QString window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--pid"), QString::number(process.processId())})
                                       .split(QLatin1Char('\n'))
                                       .constFirst();
            if (window.isEmpty()) {
                return false;
            }
            const QString state = run(QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
            if (!state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"))) {
                return false;
            }
            const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
            auto value = [&](const char* key) {
                for (const QString& line : info.split(QLatin1Char('\n'))) {
                    if (line.trimmed().startsWith(QString::fromUtf8(key))) {
                        return line.section(QLatin1Char(':'), 1).trimmed().toInt();
                    }
                }
                return -1;
            };
            client = QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                           value("Height"));
            return client.width() > 1000;
        },
        15000);
    return client;
}

// On a real desktop a maximised window is smaller than the screen (its frame,
// the panels): a recording of the whole screen is still shown one picture
// pixel per screen pixel, as the screen itself reads back; only a recording
// larger than the screen is fitted into the window.
TEST(PlayerExecutable, AScreenSizedRecordingIsShownPixelForPixelAndALargerOneFitted) {
    QTemporaryDir dir;
    const QSize screen(1920, 1080);  // the virtual display's
    const QString same = writeFile(dir, QStringLiteral("screen.exe"),
                                   stillRecording(screen.width(), screen.height(), finePattern), false);
    QProcess player;
    player.start(QStringLiteral(PIXVANE_PLAYER_EXECUTABLE), {same});
    ASSERT_TRUE(player.waitForStarted());
    QRect client = maximisedPlayerWindow(player);
    ASSERT_GT(client.width(), 1000) << "no maximised player window";
    EXPECT_LT(client.height(), screen.height()) << "the test needs a window smaller than the screen";
    // The board from the client's corner, clear of the panel and the scroll bars.
    const QRect compared(0, 0, client.width() - 300, client.height() - 160);
    int wrong = -1;
    QImage shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = rootDump().copy(compared.translated(client.topLeft()));
            wrong = 0;
            for (int y = 0; y < compared.height(); ++y) {
                for (int x = 0; x < compared.width(); ++x) {
                    wrong += (shown.pixel(x, y) & 0xFFFFFF) != (finePattern(x, y) & 0xFFFFFF) ? 1 : 0;
                }
            }
            return wrong == 0;
        },
        5000))
        << wrong << " of " << compared.width() * compared.height() << " pixels differ from the recording";
    player.kill();
    player.waitForFinished();

    // Larger than the screen: fitted, so that its bottom rows, a band of
    // their own, are seen in the window.
    const QSize large(2400, 1350);
    const auto bands = [&](int, int y) {
        const int v = y >= large.height() - 100 ? 0x80 : (y < large.height() / 2 ? 0x20 : 0xD0);
        return qRgb(v, v, v);
    };
    const QString larger = writeFile(dir, QStringLiteral("larger.exe"),
                                     stillRecording(large.width(), large.height(), bands), false);
    player.start(QStringLiteral(PIXVANE_PLAYER_EXECUTABLE), {larger});
    ASSERT_TRUE(player.waitForStarted());
    client = maximisedPlayerWindow(player);
    ASSERT_GT(client.width(), 1000) << "no maximised player window";
    const double scale =
        std::min(double(client.width()) / large.width(), double(client.height()) / large.height());
    const int fittedHeight = static_cast<int>(large.height() * scale);
    const auto near = [](QRgb got, int v) {
        return std::abs(qRed(got) - v) <= 8 && std::abs(qGreen(got) - v) <= 8;
    };
    QRgb top = 0, middle = 0, bottom = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage root = rootDump();
            top = root.pixel(client.topLeft() + QPoint(50, fittedHeight / 4));
            middle = root.pixel(client.topLeft() + QPoint(50, fittedHeight * 3 / 5));
            bottom = root.pixel(client.topLeft() + QPoint(50, fittedHeight - 20));
            return near(top, 0x20) && near(middle, 0xD0) && near(bottom, 0x80);
        },
        5000))
        << std::hex << top << " " << middle << " " << bottom;
    player.kill();
    player.waitForFinished();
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
