#include "recording/playback/play_recording.h"

#include "player/export_job.h"
#include "recording/format/recording_format.h"
#include "recording/format/recording_test_support.h"
#include "support/fake_desktop.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pixvane {
namespace {

class PlayRecordingTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A file of `bytes`, executable or not.
    QString makeFile(const QString& name, const QByteArray& bytes, bool executable) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) {
            permissions |= QFile::ExeOwner;
        }
        file.setPermissions(permissions);
        return path;
    }
    static QByteArray recordingTail() {
        const auto runtime = makePlayerRuntime({});
        return QByteArray("player bytes") + QByteArray(reinterpret_cast<const char*>(runtime.data()),
                                                       static_cast<qsizetype>(runtime.size()));
    }
    QString recordings() const { return m_dir.filePath(QStringLiteral("录象文件")); }

    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    FakeLauncher m_launcher;
};

TEST_F(PlayRecordingTest, TheDialogLooksInTheRecordingsFolderForExeFiles) {
    PlayRecording(m_dialogs, nullptr, placesBeside(m_dir.path()), RecordingsFolder::Ensure, m_launcher);
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    const FileDialogRequest& request = m_dialogs.calls[0].request;
    EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::OpenFile);
    EXPECT_TRUE(request.title.isEmpty());
    EXPECT_EQ(request.folder, recordings());
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].label, QStringLiteral("录象文件(*.exe)"));
    EXPECT_EQ(request.filters[0].pattern, QStringLiteral("*.exe"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("exe"));
    // Cancelled: nothing started; the menu's variant made the folder.
    EXPECT_TRUE(m_launcher.started.empty());
    EXPECT_TRUE(QDir(recordings()).exists());
}

TEST_F(PlayRecordingTest, TheToolbarsVariantLeavesAMissingFolderMissing) {
    PlayRecording(m_dialogs, nullptr, placesBeside(m_dir.path()), RecordingsFolder::AsItIs, m_launcher);
    EXPECT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_FALSE(QDir(recordings()).exists());
}

// A recording is data for the player, whatever its execute bit says; what
// is no recording is refused with its own cause and the file's name, and
// nothing at all is started for it (the launcher cannot hand a file to the
// desktop's opener at all).
TEST_F(PlayRecordingTest, ARecordingIsPlayedAsDataAndAnythingElseIsRefusedWithItsCause) {
    const QString player = playerPath(m_dir.path());
    EXPECT_EQ(player, m_dir.filePath(QStringLiteral("pixvane-player")));
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.exe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = m_dir.filePath(QStringLiteral("文件夹.exe"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString recording = makeFile(QStringLiteral("plays-itself.exe"), recordingTail(), true);
    const QString linked = m_dir.filePath(QStringLiteral("link.exe"));
    ASSERT_TRUE(QFile::link(recording, linked));
    const QString dangling = m_dir.filePath(QStringLiteral("dangling.exe"));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("gone")), dangling));
    struct Case {
        QString path;
        const char* why;  // empty: played by the player
    };
    const std::vector<Case> cases = {
        {recording, ""},
        {makeFile(QStringLiteral("from-a-stick.exe"), recordingTail(), false), ""},
        {linked, ""},
        // A script named as a recording would run if it were started.
        {makeFile(QStringLiteral("script.exe"), "#!/bin/sh\ntouch ran\n", true), "不是录象文件"},
        {makeFile(QStringLiteral("not-a-recording.exe"), "just text", false), "不是录象文件"},
        {makeFile(QStringLiteral("empty.exe"), "", false), "不是录象文件"},
        {m_dir.filePath(QStringLiteral("missing.exe")), "不存在"},
        {dangling, "不存在"},
        {m_dir.filePath(QStringLiteral("missing/r.exe")), "不存在"},
        {folder, "文件夹"},
        {fifo, "命名管道"},  // and no wait for a writer
        {QStringLiteral("/dev/null"), "设备"},
        {recording + QStringLiteral("/r.exe"), "路径中有一项不是文件夹"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        m_launcher = FakeLauncher();
        const QString why = QString::fromUtf8(c.why);
        const QString failure = openRecording(c.path, player, m_launcher);
        if (why.isEmpty()) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            ASSERT_EQ(m_launcher.started.size(), 1u);
            EXPECT_EQ(m_launcher.started[0].program, player) << "the file itself is never started";
            EXPECT_EQ(m_launcher.started[0].arguments, QStringList{c.path});
            continue;
        }
        EXPECT_TRUE(m_launcher.started.empty()) << "started for a file that is no recording";
        EXPECT_TRUE(failure.contains(why)) << failure.toStdString();
        EXPECT_TRUE(failure.contains(c.path)) << "names the file: " << failure.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("ran")));
}

// Where the system refuses to look, its own reason is told.
TEST_F(PlayRecordingTest, AFileTheSystemWillNotLetUsReadIsToldWithTheSystemsReason) {
    const QString loop = m_dir.filePath(QStringLiteral("loop.exe"));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("loop2.exe")), loop));
    ASSERT_TRUE(QFile::link(loop, m_dir.filePath(QStringLiteral("loop2.exe"))));
    const QString locked = makeFile(QStringLiteral("locked.exe"), recordingTail(), false);
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    struct Case {
        QString path;
        const char* why;
        bool evenForRoot;
    };
    const Case cases[] = {
        {loop, "路径中的链接太多或指回了自己", true},
        {m_dir.filePath(QString(5000, QLatin1Char('x'))), "文件名太长", true},
        {locked, "没有权限", false},
    };
    for (const Case& c : cases) {
        if (!c.evenForRoot && ::geteuid() == 0) {
            continue;  // root reads every file
        }
        SCOPED_TRACE(c.why);
        m_launcher = FakeLauncher();
        const QString failure = openRecording(c.path, playerPath(m_dir.path()), m_launcher);
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.why))) << failure.toStdString();
        EXPECT_TRUE(failure.contains(c.path));
        EXPECT_TRUE(m_launcher.started.empty());
    }
}

// The path the player is given is absolute: the player starts in another
// folder, and a name beginning with '-' is not taken for an option.
TEST_F(PlayRecordingTest, ARelativePathReachesThePlayerAbsolute) {
    const QString path = makeFile(QStringLiteral("-r.exe"), recordingTail(), false);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const QString failure = openRecording(QStringLiteral("-r.exe"), playerPath(m_dir.path()), m_launcher);
    QDir::setCurrent(before);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(m_launcher.started.size(), 1u);
    EXPECT_EQ(m_launcher.started[0].arguments, QStringList{path});
}

// A recording kept outside the recordings folder, played from Pixvane: what
// starts is the player beside the program, which finds the exporter beside
// itself; a recording that ran itself from there would look beside the
// recording and find none. The exporter found turns the recording into a
// video, so it is the real one.
TEST_F(PlayRecordingTest, ARecordingKeptElsewhereIsPlayedByAPlayerThatFindsTheExporter) {
    testing::ScreenSequence sequence(64, 48, 5);
    std::vector<testing::Screen> screens;
    for (int i = 0; i < 4; ++i) {
        screens.push_back(sequence.changeRect(i * 10, i * 5, 12, 12));
    }
    const QByteArray tail = recordingTail();
    const auto written = testing::record(64, 48, screens, recording::kRecordBufferSize,
                                         std::span(reinterpret_cast<const std::uint8_t*>(tail.constData()),
                                                   static_cast<std::size_t>(tail.size())));
    const QString kept = makeFile(QStringLiteral("r.exe"),
                                  QByteArray(reinterpret_cast<const char*>(written.file.data()),
                                             static_cast<qsizetype>(written.file.size())),
                                  true);
    const QString player = QStringLiteral(PIXVANE_PLAYER_EXECUTABLE);
    ASSERT_EQ(openRecording(kept, player, m_launcher), QString());
    ASSERT_EQ(m_launcher.started.size(), 1u);
    // Not on the PATH and not installed: only where the started program is.
    const QString exporter = findExporter(
        ExporterPlaces{m_launcher.started[0].program, m_dir.filePath(QStringLiteral("none")), QString()});
    ASSERT_EQ(QFileInfo(exporter).canonicalFilePath(),
              QFileInfo(QStringLiteral(PIXVANE_EXPORT)).canonicalFilePath());

    QProcess exporting;
    const QString video = m_dir.filePath(QStringLiteral("r.mp4"));
    exporting.start(exporter, {kept, video});
    ASSERT_TRUE(exporting.waitForFinished(60000));
    EXPECT_EQ(exporting.exitCode(), 0) << exporting.readAllStandardError().toStdString();
    EXPECT_GT(QFileInfo(video).size(), 0);
}

TEST_F(PlayRecordingTest, OnlyARegularFileEndingAsARecordingLooksLikeOne) {
    EXPECT_TRUE(looksLikeRecording(makeFile(QStringLiteral("r.exe"), recordingTail(), false)));
    EXPECT_FALSE(looksLikeRecording(makeFile(QStringLiteral("t.exe"), "just text", false)));
    EXPECT_FALSE(looksLikeRecording(makeFile(QStringLiteral("e.exe"), "", false)));
    // A FIFO with no writer would hold a plain open() for ever.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.exe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(looksLikeRecording(fifo));
    EXPECT_FALSE(looksLikeRecording(m_dir.path()));
    EXPECT_FALSE(looksLikeRecording(m_dir.filePath(QStringLiteral("missing.exe"))));
}

TEST_F(PlayRecordingTest, AFileNothingCanOpenIsTold) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool executable;
        const char* why;
    } cases[] = {
        {"not-a-recording.exe", "just text", false, "不是录象文件"},
        {"from-a-stick.exe", recordingTail(), false, "找不到播放程序"},
        {"plays-itself.exe", recordingTail(), true, "找不到播放程序"},
    };
    m_launcher.succeeds = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.calls.clear();
        const QString path = makeFile(QString::fromUtf8(c.name), c.bytes, c.executable);
        m_dialogs.chooseFile(path);
        PlayRecording(m_dialogs, nullptr, placesBeside(m_dir.path()), RecordingsFolder::Ensure, m_launcher);
        ASSERT_EQ(m_dialogs.calls.size(), 2u);
        EXPECT_EQ(m_dialogs.calls[1].kind, ScriptedDialogs::Kind::Error);
        EXPECT_TRUE(m_dialogs.calls[1].text.contains(path));
        EXPECT_TRUE(m_dialogs.calls[1].text.contains(QString::fromUtf8(c.why)));
    }
}

}  // namespace
}  // namespace pixvane
