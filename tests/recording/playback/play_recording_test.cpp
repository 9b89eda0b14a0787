#include "recording/playback/play_recording.h"
#include "support/places.h"

#include "recording/format/recording_format.h"
#include "support/fake_desktop.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pixvane {
namespace {

class PlayRecordingTest : public testing::Test {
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
    EXPECT_TRUE(m_launcher.started.empty() && m_launcher.opened.empty());
    EXPECT_TRUE(QDir(recordings()).exists());
}

TEST_F(PlayRecordingTest, TheToolbarsVariantLeavesAMissingFolderMissing) {
    PlayRecording(m_dialogs, nullptr, placesBeside(m_dir.path()), RecordingsFolder::AsItIs, m_launcher);
    EXPECT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_FALSE(QDir(recordings()).exists());
}

TEST_F(PlayRecordingTest, EachKindOfFileIsStartedTheWayItCanBe) {
    const QString player = playerPath(m_dir.path());
    EXPECT_EQ(player, m_dir.filePath(QStringLiteral("pixvane-player")));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool executable;
        const char* expected;  // "direct", "player" or "url"
    };
    const Case cases[] = {
        {"plays-itself.exe", recordingTail(), true, "direct"},
        {"any program.exe", "#!/bin/sh\n", true, "direct"},  // any executable the dialog accepts
        {"from-a-stick.exe", recordingTail(), false, "player"},
        {"not-a-recording.exe", "just text", false, "url"},
        {"empty.exe", "", false, "url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_launcher = FakeLauncher();
        const QString path = makeFile(QString::fromUtf8(c.name), c.bytes, c.executable);
        m_dialogs.chooseFile(path);
        PlayRecording(m_dialogs, nullptr, placesBeside(m_dir.path()), RecordingsFolder::Ensure, m_launcher);
        const std::string expected = c.expected;
        EXPECT_EQ(m_dialogs.calls.size(), 1u) << "only the file dialog: started, nothing to tell";
        m_dialogs.calls.clear();
        if (expected == "url") {
            ASSERT_EQ(m_launcher.opened.size(), 1u);
            EXPECT_EQ(m_launcher.opened[0], QUrl::fromLocalFile(path));
            EXPECT_TRUE(m_launcher.started.empty());
            continue;
        }
        ASSERT_EQ(m_launcher.started.size(), 1u);
        if (expected == "direct") {
            EXPECT_EQ(m_launcher.started[0].program, path);
            EXPECT_TRUE(m_launcher.started[0].arguments.isEmpty()) << "no arguments, no shell";
        } else {
            EXPECT_EQ(m_launcher.started[0].program, player);
            EXPECT_EQ(m_launcher.started[0].arguments, QStringList{path});
        }
    }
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
        {"not-a-recording.exe", "just text", false, "系统中也没有能打开它的程序"},
        {"from-a-stick.exe", recordingTail(), false, "找不到播放程序"},
        {"cannot-start.exe", "#!/bin/sh\n", true, "这个程序无法启动"},
    };
    m_launcher.succeeds = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.calls.clear();
        const QString path = makeFile(QString::fromUtf8(c.name), c.bytes, c.executable);
        m_dialogs.chooseFile(path);
        PlayRecording(m_dialogs, nullptr, placesBeside(m_dir.path()), RecordingsFolder::Ensure, m_launcher);
        ASSERT_EQ(m_dialogs.calls.size(), 2u);
        EXPECT_EQ(m_dialogs.calls[1].kind, ScriptedDialogs::Kind::Information);
        EXPECT_TRUE(m_dialogs.calls[1].text.contains(path));
        EXPECT_TRUE(m_dialogs.calls[1].text.contains(QString::fromUtf8(c.why)));
    }
}

}  // namespace
}  // namespace pixvane
