// Exporting from the player window, with the real pixvane-export as its
// helper: the shortcut and the context menu, the playback waiting meanwhile,
// cancelling, closing the window during an export, and the failures the user
// is told about.

#include "player/export_target_dialog.h"
#include "player/player_board.h"
#include "player/player_window.h"
#include "player/recorded_messages.h"
#include "recording_test_support.h"
#include "support/qt_printers.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace pixvane {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::Screen;
using testing::ScreenSequence;

// Two moments a second apart.
Bytes shortRecording() {
    // Two 64 × 48 screens with times 0 and 1000, so the second record falls a second after the
    // first.
    ScreenSequence s(64, 48, 3);
    std::vector<Screen> screens{s.fillRandom(), s.changeRect(8, 8, 16, 16)};
    screens[0].time = 0;
    screens[1].time = 1000;
    return testing::record(64, 48, screens).file;
}

// Noise that takes the helper a few seconds to put into a GIF, long enough to
// be stopped half way.
Bytes longRecording() {
    // Forty random 640 × 480 screens.
    ScreenSequence s(640, 480, 4);
    std::vector<Screen> screens;
    for (int i = 0; i < 40; ++i) {
        screens.push_back(s.fillRandom());
    }
    return testing::record(640, 480, screens).file;
}

// Each start() writes the recording under a Chinese file name in a temporary folder. It then opens
// a PlayerWindow on it, with a clock that reads m_now and a target chooser that records its
// suggestion and returns m_target. Every finished code is collected in m_exitCodes.
class PlayerExportTest : public ::testing::Test {
  protected:
    void start(const Bytes& recording, QString exporter = QStringLiteral(PIXVANE_EXPORT)) {
        const QString path = m_dir.filePath(QStringLiteral("录象.exe"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(recording.data()), static_cast<qint64>(recording.size()));
        file.close();
        PlayerEnvironment environment{&m_messages, [this] { return m_now; }};
        environment.exporter = std::move(exporter);
        // m_suggested stays empty unless the window asks for a target. The tests use this to see
        // whether a target was requested.
        environment.chooseExportTarget = [this](QWidget*, const QString& suggested) {
            m_suggested = suggested;
            return m_target;
        };
        m_window = std::make_unique<PlayerWindow>(environment);
        QObject::connect(m_window.get(), &PlayerWindow::finished,
                         [this](int code) { m_exitCodes.push_back(code); });
        m_window->show();
        m_window->start(path, QStringLiteral("录象.exe"));
    }

    // Sets the clock to kOrigin + elapsed and ticks once. For example, at(5s) makes the clock read
    // 6,000,000 µs.
    void at(PlaybackTime elapsed) {
        m_now = kOrigin + elapsed;
        m_window->tick();
    }

    QProgressDialog* progressDialog() const {
        return m_window->findChild<QProgressDialog*>(QStringLiteral("导出进度"));
    }

    // Polls every 10 ms through qWait so process output and timers keep running. done() is checked
    // once more after the deadline so a late success still counts.
    bool waitUntil(const std::function<bool()>& done, int milliseconds = 60000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < milliseconds) {
            QTest::qWait(10);
        }
        return done();
    }
    bool exportEnds() {
        return waitUntil([this] { return m_window->exportJob() == nullptr; });
    }
    bool exportHasBegun() {
        // A value above zero means the helper has reported progress. Cancelling or closing then
        // interrupts a running export instead of one that has not started.
        return waitUntil([this] { return progressDialog() != nullptr && progressDialog()->value() > 0; });
    }

    static constexpr PlaybackTime kOrigin = 1'000'000us;
    PlaybackTime m_now = kOrigin;
    RecordedMessages m_messages;
    std::vector<int> m_exitCodes;
    QTemporaryDir m_dir;
    QString m_target;
    std::optional<QString> m_suggested;
    std::unique_ptr<PlayerWindow> m_window;
};

TEST_F(PlayerExportTest, CtrlEExportsWhileThePlaybackWaitsAndGoesOnAfter) {
    m_target = m_dir.filePath(QStringLiteral("clip.apng"));
    start(shortRecording());
    ASSERT_EQ(m_window->playback()->recordsApplied(), 1);
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_NE(m_window->exportJob(), nullptr) << "Ctrl+E started no export";
    // The suggested target sits next to the recording, with .exe replaced by .mp4.
    EXPECT_EQ(m_suggested, m_dir.filePath(QStringLiteral("录象.mp4")));
    ASSERT_NE(progressDialog(), nullptr);
    EXPECT_TRUE(progressDialog()->isVisible());
    EXPECT_TRUE(m_window->isPaused());
    // While the export runs, the clock moves to 5 s, but playback applies nothing.
    at(5s);
    EXPECT_EQ(m_window->playback()->recordsApplied(), 1) << "played on during the export";

    ASSERT_TRUE(exportEnds());
    EXPECT_GT(QFileInfo(m_target).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_target + QStringLiteral(".part")));
    EXPECT_EQ(m_messages.shown, (std::vector<Shown>{{MessageIcon::Information, QStringLiteral("信息"),
                                                     QStringLiteral("录象已导出为：\n") + m_target}}));
    EXPECT_EQ(progressDialog(), nullptr);
    // Goes on from where it waited: the second moment is a second later.
    EXPECT_FALSE(m_window->isPaused());
    // Playback resumes from the 5 s tick. The second record, 1000 ms after the first, must not
    // arrive by 5.9 s and must arrive by 6.1 s, so the time spent exporting is not counted as
    // played.
    at(5s + 900ms);
    EXPECT_EQ(m_window->playback()->recordsApplied(), 1);
    at(6s + 100ms);
    EXPECT_EQ(m_window->playback()->recordsApplied(), 2);
    EXPECT_TRUE(m_window->hasEnded());
}

TEST_F(PlayerExportTest, TheContextMenuOnThePictureOffersTheExport) {
    start(shortRecording());
    QStringList offered;
    QTimer poll;
    // sendEvent opens the menu, which runs its own event loop and does not return until the menu
    // closes. This timer reads the entries while the menu is open and then closes it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    offered << action->text() + QLatin1Char('\t') + action->shortcut().toString();
                }
            }
            menu->close();
        }
    });
    poll.start(10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            m_window->board()->mapToGlobal(QPoint(5, 5)));
    // Each entry is recorded as its text, a tab, then its shortcut. Entries without a shortcut end
    // in a bare tab.
    QApplication::sendEvent(m_window->board(), &click);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("导出为视频…\tCtrl+E"), QStringLiteral("适合窗口大小\t"),
                                    QStringLiteral("实际大小（1:1）\t")}));
}

TEST_F(PlayerExportTest, CancellingStopsTheHelperAndLeavesNoFile) {
    m_target = m_dir.filePath(QStringLiteral("clip.gif"));
    start(longRecording());
    m_window->exportAction()->trigger();
    ASSERT_TRUE(exportHasBegun());
    QPushButton* cancel = progressDialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    // A cancel must remove both the output and the part file, show no message, and leave playback
    // running and not ended.
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(exportEnds());
    EXPECT_FALSE(QFileInfo::exists(m_target));
    EXPECT_FALSE(QFileInfo::exists(m_target + QStringLiteral(".part")));
    EXPECT_TRUE(m_messages.shown.empty()) << "a cancel needs no message";
    EXPECT_FALSE(m_window->isPaused());
    EXPECT_FALSE(m_window->hasEnded());
}

TEST_F(PlayerExportTest, ClosingTheWindowStopsTheExport) {
    m_target = m_dir.filePath(QStringLiteral("clip.gif"));
    start(longRecording());
    m_window->exportAction()->trigger();
    ASSERT_TRUE(exportHasBegun());
    // Closing must emit finished once with kExitFinished. It must also end the export job at once,
    // without a wait, and leave no file and no message.
    m_window->close();
    EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitFinished});
    EXPECT_EQ(m_window->exportJob(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(m_target));
    EXPECT_FALSE(QFileInfo::exists(m_target + QStringLiteral(".part")));
    EXPECT_TRUE(m_messages.shown.empty());
}

TEST_F(PlayerExportTest, WhatStopsAnExportIsToldAndThePlaybackGoesOn) {
    struct Case {
        const char* what;
        QString exporter;
        QString target;
        QString message;
    };
    const QString unreachable = m_dir.filePath(QStringLiteral("gone/clip.mp4"));
    // start() is called again for each case and replaces m_window. With no exporter, the chooser
    // is never asked; with a missing folder, the helper reports its own failure.
    const Case cases[] = {
        {"no helper", QString(), m_dir.filePath(QStringLiteral("clip.mp4")),
         QStringLiteral("找不到导出程序 pixvane-export，无法导出录象。")},
        {"a folder that does not exist", QStringLiteral(PIXVANE_EXPORT), unreachable,
         QStringLiteral("无法导出录象：\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_messages.shown.clear();
        m_suggested.reset();
        m_target = c.target;
        start(shortRecording(), c.exporter);
        m_window->exportAction()->trigger();
        ASSERT_TRUE(exportEnds());
        ASSERT_EQ(m_messages.shown.size(), 1u);
        EXPECT_EQ(m_messages.shown[0].icon, MessageIcon::Critical);
        EXPECT_TRUE(m_messages.shown[0].text.startsWith(c.message)) << m_messages.shown[0].text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.target));
        EXPECT_FALSE(m_window->isPaused());
        // A target is asked for only when there is an exporter to write it.
        EXPECT_EQ(m_suggested.has_value(), !c.exporter.isEmpty()) << "asked for a target it could not write";
    }
    // The helper's own words follow: they name the file that could not be made.
    EXPECT_TRUE(m_messages.shown[0].text.contains(unreachable)) << m_messages.shown[0].text.toStdString();
}

TEST(ExportHelper, StopsWhenAskedAndLeavesNoFile) {
    QTemporaryDir dir;
    const Bytes recording = longRecording();
    const QString input = dir.filePath(QStringLiteral("r.exe"));
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(recording.data()), static_cast<qint64>(recording.size()));
    file.close();
    const QString output = dir.filePath(QStringLiteral("clip.gif"));
    QProcess helper;
    // Waits for the first "progress " line so the terminate signal arrives mid-export.
    helper.start(QStringLiteral(PIXVANE_EXPORT), {QStringLiteral("--progress-lines"), input, output});
    ASSERT_TRUE(helper.waitForReadyRead(30000));
    EXPECT_TRUE(helper.readLine().startsWith("progress "));
    helper.terminate();
    ASSERT_TRUE(helper.waitForFinished(30000));
    // A normal exit with code 3 after terminate() shows the helper handled the signal instead of
    // being killed by it.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << "it did not catch the signal";
    EXPECT_EQ(helper.exitCode(), 3);
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral(".part")));
}

TEST(ExportTargetDialog, TheChosenFormatGivesTheSuffixUnlessTheNameHasOne) {
    const QStringList filters = exportFormatFilters();
    ASSERT_EQ(filters.size(), 4);
    struct Case {
        const char* name;
        int filter;
        const char* expected;
    };
    // An existing suffix is kept whatever the filter and in any letter case, as with .MP4 under
    // the GIF filter. In "v1.2", ".2" is not taken as a suffix, so the WebM suffix is added.
    const Case cases[] = {
        {"/v/demo", 0, "/v/demo.mp4"},     {"/v/demo", 2, "/v/demo.gif"},
        {"/v/demo", 3, "/v/demo.apng"},    {"/v/demo.webm", 0, "/v/demo.webm"},
        {"/v/demo.MP4", 2, "/v/demo.MP4"}, {"/v/v1.2", 1, "/v/v1.2.webm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withFormatSuffix(QString::fromUtf8(c.name), filters[c.filter]),
                  QString::fromUtf8(c.expected))
            << c.name << " with " << filters[c.filter].toStdString();
    }
}

}  // namespace
}  // namespace pixvane
