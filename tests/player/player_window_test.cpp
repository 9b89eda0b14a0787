// PlayerWindow on the offscreen platform, with recordings made by the
// format library, a clock of the test's own and message boxes that only
// remember what they said.

#include "player/player_window.h"

#include "player/close_button.h"
#include "player/player_board.h"
#include "player/recorded_messages.h"
#include "recording/format/recording_test_support.h"
#include "support/qt_printers.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace pixvane {
namespace {

using namespace std::chrono_literals;
using testing::appendRecord;
using testing::appendSpan;
using testing::Bytes;
using testing::Screen;
using testing::ScreenSequence;

// The messages the window is expected to show: the end-of-playback notice with an information icon
// and a title, the wrong-file error with a critical icon and no title, and the damaged-file
// warning.
const Shown kFinished{MessageIcon::Information, QStringLiteral("信息"), QStringLiteral("文件播放完毕！")};
const Shown kWrongFile{MessageIcon::Critical, QString(), QStringLiteral("错误的文件!")};
const Shown kDamaged{MessageIcon::Warning, QStringLiteral("警告"),
                     QStringLiteral("录象文件已损坏，部分画面无法播放")};

// A hand-made frame: one span per listed row, every byte of the row `value`.
struct RowFill {
    int y;
    std::uint8_t value;
};
// Builds one record that fills the listed rows whole. spanCount is overwritten with the row count,
// and rows are stored bottom-up, so with width 4 and height 2 row y = 1 starts at 55 and row y = 0
// at 55 + 12 = 67.
Bytes recordBytes(int width, int height, FrameRecord header, const std::vector<RowFill>& rows) {
    Bytes raw;
    header.spanCount = static_cast<std::int16_t>(rows.size());
    appendRecord(raw, header);
    for (const RowFill& row : rows) {
        appendSpan(raw, 55 + (height - 1 - row.y) * width * 3,
                   Bytes(static_cast<std::size_t>(width) * 3, row.value));
    }
    return raw;
}

// Every row listed, which gives a record that paints the whole frame.
std::vector<RowFill> allRows(int height, std::uint8_t value) {
    std::vector<RowFill> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back({y, value});
    }
    return rows;
}

QRgb grey(std::uint8_t v) { return qRgb(v, v, v); }

class PlayerWindowTest : public ::testing::Test {
  protected:
    // Creates the window with the test's message recorder, a clock that returns m_now, and the
    // given memory size. It then records every exit code emitted by finished and shows the window.
    PlayerWindow& makeWindow(std::uint64_t memory = physicalMemory()) {
        m_window =
            std::make_unique<PlayerWindow>(PlayerEnvironment{&m_messages, [this] { return m_now; }, memory});
        QObject::connect(m_window.get(), &PlayerWindow::finished,
                         [this](int code) { m_exitCodes.push_back(code); });
        m_window->show();
        return *m_window;
    }

    // Writes the bytes into the temporary directory under `name`, which defaults to the name the
    // window is also told.
    QString writeFile(const Bytes& bytes, const QString& name = QStringLiteral("录象.exe")) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    void start(const Bytes& bytes, std::uint64_t memory = physicalMemory()) {
        // The clock is reset before the window exists, so whatever the window takes as its start
        // tick is kOrigin. at() then measures from there.
        m_now = kOrigin;  // the start tick
        makeWindow(memory);
        m_window->start(writeFile(bytes), QStringLiteral("录象.exe"));
    }

    // Moves the clock to `elapsed` after the start tick and lets the window look.
    void at(PlaybackTime elapsed) {
        // Elapsed time is added to kOrigin, so the window has to subtract its own start tick. An
        // absolute clock reading would show up as 5 s.
        m_now = kOrigin + elapsed;
        // Nothing moves unless tick runs; the test's clock alone does not trigger the window.
        m_window->tick();
    }

    template <typename T>
    T* child(const char* name) const {
        // Controls are found by their object names.
        return m_window->findChild<T*>(QString::fromUtf8(name));
    }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    // In device pixels, the board's own: under an interface scale the board
    // is smaller in logical pixels but still shows one frame pixel each.
    QImage boardPixels() const { return m_window->board()->grab().toImage(); }
    // The logical size times the device pixel ratio, rounded by toSize.
    QSize boardDeviceSize() const {
        const qreal ratio = m_window->board()->devicePixelRatioF();
        return (QSizeF(m_window->board()->size()) * ratio).toSize();
    }

    // A non-zero origin, so that the window's times cannot pass by treating the clock as time
    // since playback began.
    static constexpr PlaybackTime kOrigin = 5'000'000us;
    PlaybackTime m_now = kOrigin;
    RecordedMessages m_messages;
    std::vector<int> m_exitCodes;
    QTemporaryDir m_dir;
    // This is declared last, so the window is destroyed before the directory, exit codes and
    // message recorder that it refers to.
    std::unique_ptr<PlayerWindow> m_window;
};

TEST_F(PlayerWindowTest, ControlsHaveTheirDesignedNamesPlacesAndTexts) {
    makeWindow();
    // Before any recording is started the window keeps its designed size of 380 × 250.
    EXPECT_EQ(m_window->size(), QSize(380, 250));
    struct Case {
        const char* name;
        QRect geometry;
    };
    const Case cases[] = {
        {"画板1", {0, 0, 64, 40}},    {"标签6", {0, 0, 151, 21}},     {"图形按钮1", {184, 0, 18, 18}},
        {"标签1", {16, 22, 190, 18}}, {"标签2", {16, 40, 86, 16}},    {"标签10", {111, 40, 57, 16}},
        {"标签4", {170, 40, 40, 16}}, {"进度条1", {13, 56, 195, 14}},
    };
    for (const Case& c : cases) {
        const QWidget* widget = child<QWidget>(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
    }
    // The panel holds every control listed below it and keeps a fixed size of 221 × 79.
    const QWidget* panel = child<QWidget>("图片框1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(221, 79));
    for (const char* name : {"标签6", "图形按钮1", "标签1", "标签2", "标签10", "标签4", "进度条1"}) {
        EXPECT_EQ(child<QWidget>(name)->parentWidget(), panel) << name;
    }
    EXPECT_NE(child<CloseButton>("图形按钮1"), nullptr);
    EXPECT_TRUE(text("标签6").startsWith(QStringLiteral("Pixvane ")));
    EXPECT_EQ(text("标签6"), QStringLiteral("Pixvane 开发组"))
        << "the product, then the author the program names everywhere";
    EXPECT_EQ(text("标签1"), QStringLiteral("文件名："));
    EXPECT_EQ(text("标签2"), QStringLiteral("总时间：00:00"));
    EXPECT_EQ(text("标签10"), QStringLiteral("当前时间："));
    EXPECT_EQ(text("标签4"), QStringLiteral("00:00"));
}

TEST_F(PlayerWindowTest, PanelKeepsToTheLowerRightCorner) {
    makeWindow();
    QWidget* panel = child<QWidget>("图片框1");
    // The panel sits 20 pixels from the right edge and 40 from the bottom.
    EXPECT_EQ(panel->pos(), QPoint(380 - 221 - 20, 250 - 79 - 40));
    struct Case {
        QSize window;
        QPoint panel;
    };
    // For 800 × 600 the position is (800 − 221 − 20, 600 − 79 − 40) = (559, 481). A 241 × 119
    // window puts the panel at (0, 0), and a smaller one gives negative positions.
    const Case cases[] = {
        {{800, 600}, {559, 481}},
        {{1920, 1080}, {1679, 961}},
        {{241, 119}, {0, 0}},
        {{200, 100}, {-41, -19}},  // the rule holds even when the panel no longer fits
    };
    for (const Case& c : cases) {
        m_window->resize(c.window);
        EXPECT_EQ(panel->pos(), c.panel) << c.window.width() << " x " << c.window.height();
        EXPECT_EQ(panel->size(), QSize(221, 79));
    }
}

TEST_F(PlayerWindowTest, DraggingTheTitleMovesThePanelWithinTheWindow) {
    makeWindow();
    m_window->resize(600, 400);
    QWidget* panel = child<QWidget>("图片框1");
    QLabel* title = child<QLabel>("标签6");
    ASSERT_EQ(panel->pos(), QPoint(359, 281));
    // Sends a mouse event straight to the title, converting a point given in window coordinates
    // through global coordinates into the title's own.
    const auto send = [&](QEvent::Type type, QPoint inWindow, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        const QPoint global = m_window->mapToGlobal(inWindow);
        QMouseEvent event(type, title->mapFromGlobal(QPointF(global)), QPointF(global), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(title, &event);
    };
    // The grip is 10 pixels into the panel, so during the drag the panel sits at the mouse
    // position minus (10, 10).
    const QPoint grip = panel->pos() + QPoint(10, 10);  // on the title

    send(QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, grip - QPoint(100, 100), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(panel->pos(), QPoint(359, 281)) << "only the left button drags";
    send(QEvent::MouseButtonRelease, grip, Qt::RightButton, Qt::NoButton);

    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    struct Step {
        QPoint mouse;  // in the window
        QPoint panel;
    };
    // Positions are clamped to between 0 and the window size minus the panel size: 600 − 221 = 379
    // and 400 − 79 = 321. So a mouse at (200, 100) puts the panel at (190, 90).
    const Step steps[] = {
        {{200, 100}, {190, 90}},
        {{-50, -50}, {0, 0}},        // held inside at the top left
        {{5000, 5000}, {379, 321}},  // and at the bottom right
        {{300, 20}, {290, 10}},
    };
    for (const Step& s : steps) {
        send(QEvent::MouseMove, s.mouse, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(panel->pos(), s.panel) << "mouse at " << s.mouse.x() << ", " << s.mouse.y();
    }
    send(QEvent::MouseButtonRelease, {300, 20}, Qt::LeftButton, Qt::NoButton);
    // After the release, a move with no button held leaves the panel where the drag left it.
    send(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(panel->pos(), QPoint(290, 10)) << "the drag ended with the release";
}

// A recording with no chunks still shows its stated 9,000 ms as 00:09 with a progress maximum of 9
// s. The board takes the recording's size and the window is maximised. The end notice is shown
// once, and no override cursor is left behind.
TEST_F(PlayerWindowTest, RecordingWithoutChunksShowsTheTotalTimeAndFinishes) {
    start(testing::assembleFile(40, 30, 9000, {}));
    EXPECT_EQ(text("标签1"), QStringLiteral("文件名：录象.exe"));
    EXPECT_EQ(text("标签2"), QStringLiteral("总时间：00:09"));
    EXPECT_EQ(child<QProgressBar>("进度条1")->maximum(), 9);
    ASSERT_NE(m_window->playback(), nullptr);
    EXPECT_EQ(m_window->playback()->recordsApplied(), 0);
    EXPECT_EQ(m_window->board()->size(), QSize(40, 30));
    EXPECT_TRUE(m_window->isMaximized());
    EXPECT_EQ(m_messages.shown, std::vector<Shown>{kFinished});
    EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitFinished});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(PlayerWindowTest, TimesReadAsTwoDigitMinutesAndSeconds) {
    struct Case {
        std::int32_t milliseconds;
        const char* text;
        int seconds;
    };
    // Milliseconds are cut down to whole seconds, not rounded, so 65,999 ms reads 01:05. The
    // progress bar counts in those same seconds.
    const Case cases[] = {
        {9000, "00:09", 9}, {65'000, "01:05", 65}, {65'999, "01:05", 65}, {600'000, "10:00", 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_messages.shown.clear();
        m_exitCodes.clear();
        // Two records, at 0 and at the stated duration. One millisecond before the second only the
        // first is applied. At the duration the clock and the bar are full, and 20 ms later the
        // end notice follows.
        const Bytes first = recordBytes(4, 2, FrameRecord{0, 0, 0, 0}, {{0, 0x40}});
        const Bytes last = recordBytes(4, 2, FrameRecord{0, 0, c.milliseconds, 0}, {{1, 0x41}});
        start(testing::assembleFile(4, 2, c.milliseconds, {first, last}));
        EXPECT_EQ(text("标签2"), QStringLiteral("总时间：") + QString::fromUtf8(c.text));
        EXPECT_EQ(text("标签4"), QStringLiteral("00:00"));
        at(std::chrono::milliseconds(c.milliseconds) - 1ms);
        EXPECT_EQ(m_window->playback()->recordsApplied(), 1);
        at(std::chrono::milliseconds(c.milliseconds));
        EXPECT_EQ(text("标签4"), QString::fromUtf8(c.text));
        EXPECT_EQ(child<QProgressBar>("进度条1")->value(), c.seconds);
        EXPECT_EQ(child<QProgressBar>("进度条1")->maximum(), c.seconds);
        at(std::chrono::milliseconds(c.milliseconds) + 20ms);
        EXPECT_EQ(m_messages.shown, std::vector<Shown>{kFinished});
        EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitFinished});
    }
}

// Nothing recorded between 0 and 5 s: the clock goes on all the same.
TEST_F(PlayerWindowTest, TheClockRunsThroughAStretchWithoutRecords) {
    // The clock is driven by elapsed time, not by records: nothing is applied between 0 and 5 s,
    // yet the label counts the seconds.
    const Bytes first = recordBytes(4, 2, FrameRecord{0, 0, 0, 0}, {{0, 0x40}});
    const Bytes last = recordBytes(4, 2, FrameRecord{0, 0, 5000, 0}, {{1, 0x41}});
    start(testing::assembleFile(4, 2, 5000, {first, last}));
    struct Case {
        PlaybackTime at;
        const char* clock;
    };
    const Case cases[] = {{999ms, "00:00"}, {1000ms, "00:01"}, {3500ms, "00:03"}, {4999ms, "00:04"}};
    for (const Case& c : cases) {
        at(c.at);
        EXPECT_EQ(text("标签4"), QString::fromUtf8(c.clock)) << c.at.count();
        // Under 10 s the last digit of the label is the number of seconds, which the progress bar
        // must match.
        EXPECT_EQ(child<QProgressBar>("进度条1")->value(), QString::fromUtf8(c.clock).right(1).toInt());
    }
    EXPECT_EQ(m_window->playback()->recordsApplied(), 1);
}

// On the real clock: the window looks at least once a second by itself.
TEST_F(PlayerWindowTest, TheClockAdvancesByItselfOnTheRealClock) {
    RecordedMessages messages;
    // With only the recorder given, the environment supplies its own clock and memory size, and
    // the window's timer has to tick by itself.
    PlayerWindow window(PlayerEnvironment{&messages});
    window.show();
    const Bytes first = recordBytes(4, 2, FrameRecord{0, 0, 0, 0}, {{0, 0x40}});
    const Bytes last = recordBytes(4, 2, FrameRecord{0, 0, 4000, 0}, {{1, 0x41}});
    window.start(writeFile(testing::assembleFile(4, 2, 4000, {first, last})), QStringLiteral("录象.exe"));
    const QLabel* clock = window.findChild<QLabel*>(QStringLiteral("标签4"));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->text(), QStringLiteral("00:00"));
    // Two seconds and a little: the clock has moved to 00:02 by then.
    EXPECT_TRUE(QTest::qWaitFor([clock] { return clock->text() == QStringLiteral("00:02"); }, 2600));
    // The record at 4 s has not fallen due yet.
    EXPECT_EQ(window.playback()->recordsApplied(), 1);
}

TEST_F(PlayerWindowTest, WhatIsNoRecordingIsAWrongFile) {
    // The recording is cut 10 bytes short of its end.
    Bytes cut = testing::record(8, 4, {ScreenSequence(8, 4, 1).fillRandom()}).file;
    cut.resize(cut.size() - 10);
    Bytes noRuntime = testing::assembleFile(8, 4, 0, {});
    // This strips exactly the player runtime's bytes from the end of an empty recording.
    noRuntime.resize(noRuntime.size() - defaultPlayerRuntime().size());
    struct Case {
        const char* name;
        std::function<QString()> path;
    };
    const std::vector<Case> cases = {
        {"a plain file", [&] { return writeFile(testing::bytesOf("just some text\n"), "plain.txt"); }},
        {"an empty file", [&] { return writeFile({}, "empty.exe"); }},
        {"a recording cut short", [&] { return writeFile(cut, "cut.exe"); }},
        {"a recording without its runtime", [&] { return writeFile(noRuntime, "bare.exe"); }},
        {"no such file", [&] { return m_dir.filePath(QStringLiteral("missing.exe")); }},
        {"a folder", [&] { return m_dir.path(); }},
    };
    // Every case is refused the same way: the wrong-file error, no wait cursor, the
    // not-a-recording exit code, no playback, and a board left at its designed 64 × 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.shown.clear();
        m_exitCodes.clear();
        makeWindow();
        m_window->start(c.path(), QStringLiteral("x.exe"));
        EXPECT_EQ(m_messages.shown, std::vector<Shown>{kWrongFile});
        EXPECT_FALSE(m_messages.waitCursorShown);
        EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitNotARecording});
        EXPECT_EQ(m_window->playback(), nullptr);
        EXPECT_EQ(m_window->board()->size(), QSize(64, 40));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// Resident memory of this process in bytes, from /proc/self/statm.
std::uint64_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0;
    unsigned long resident = 0;
    // The second field of /proc/self/statm is the resident size in pages.
    const int got = statm ? std::fscanf(statm, "%lu %lu", &size, &resident) : 0;
    if (statm) {
        std::fclose(statm);
    }
    // The page count is converted to bytes with the system page size. The result is 0 when the
    // file cannot be opened or both fields cannot be read.
    return got == 2 ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

TEST_F(PlayerWindowTest, ALargeFileThatIsNoRecordingIsNotReadWhole) {
    // 1 GB of nothing (sparse): refused from its last bytes.
    const QString path = m_dir.filePath(QStringLiteral("large.iso"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing an empty file to 1 GiB creates it without writing the bytes.
        ASSERT_TRUE(file.resize(std::int64_t{1} << 30));
    }
    makeWindow();
    const std::uint64_t before = residentBytes();
    ASSERT_GT(before, 0u);
    m_window->start(path, QStringLiteral("large.iso"));
    const std::uint64_t after = residentBytes();
    EXPECT_EQ(m_messages.shown, std::vector<Shown>{kWrongFile});
    EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitNotARecording});
    // Growth of the resident size is held under 256 MiB, a quarter of the file, so the refusal
    // cannot come from loading the file whole.
    EXPECT_LT(after > before ? after - before : 0, std::uint64_t{256} << 20);
}

TEST_F(PlayerWindowTest, ARecordingBehindALargeFileIsReadWithoutTheRest) {
    // A recording that begins 1 GB into the file (sparse in front): it
    // plays, and only its own bytes are read.
    const Bytes recording = testing::record(8, 4, {ScreenSequence(8, 4, 1).fillRandom()}).file;
    const QString path = m_dir.filePath(QStringLiteral("behind.exe"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Seeking 1 GiB past the end of an empty file before writing leaves the space in front of
        // the recording unwritten.
        ASSERT_TRUE(file.seek(std::int64_t{1} << 30));
        file.write(reinterpret_cast<const char*>(recording.data()), static_cast<qint64>(recording.size()));
    }
    makeWindow();
    const std::uint64_t before = residentBytes();
    m_window->start(path, QStringLiteral("behind.exe"));
    const std::uint64_t after = residentBytes();
    ASSERT_NE(m_window->playback(), nullptr);
    EXPECT_EQ(m_window->board()->size(), QSize(8, 4));
    // The recording plays at its 8 × 4 size, while resident growth stays under 256 MiB.
    EXPECT_LT(after > before ? after - before : 0, std::uint64_t{256} << 20);
}

TEST_F(PlayerWindowTest, AFifoIsAWrongFileWithoutWaitingForAWriter) {
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.exe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should the player wait in open() for a writer, this thread comes as
    // one after a while and lets it go on; it finds a reader waiting only
    // then (a writer that opens without waiting fails when there is none).
    bool readerWasWaiting = false;
    std::thread rescuer([&] {
        std::this_thread::sleep_for(2s);
        // Under POSIX, a non-blocking write-only open of a FIFO fails when no reader has it open,
        // so success means the player still held it open for reading after 2 s.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        readerWasWaiting = fd >= 0;
        if (fd >= 0) {
            ::close(fd);
        }
    });
    makeWindow();
    m_window->start(fifo, QStringLiteral("fifo.exe"));
    // The join comes after start returns. If start blocks in open, this thread's open releases it
    // after 2 s, so the test ends either way.
    rescuer.join();
    EXPECT_FALSE(readerWasWaiting);
    EXPECT_EQ(m_messages.shown, std::vector<Shown>{kWrongFile});
    EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitNotARecording});
}

TEST_F(PlayerWindowTest, ScreenSizesThatCannotBeTrueAreRefused) {
    struct Case {
        int width, height;
        std::uint64_t memory;
        const char* text;
    };
    // 26000 × 27000 is refused as not believable even with 64 GiB of memory, and so are 40000 × 10
    // and a width of 0. With 50,000,000 bytes of memory, a 4000 × 3000 frame of 36,000,000 bytes
    // is refused as too large for memory.
    const Case cases[] = {
        {26000, 27000, std::uint64_t{64} << 30, "录象文件的画面尺寸不可信：26000 × 27000"},
        {40000, 10, 0, "录象文件的画面尺寸不可信：40000 × 10"},
        {0, 1080, 0, "录象文件的画面尺寸不可信：0 × 1080"},
        {4000, 3000, 50'000'000, "录象文件的画面太大，本机内存不够播放：4000 × 3000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_messages.shown.clear();
        m_exitCodes.clear();
        const Bytes file = testing::assembleFile(c.width, c.height, 1000, {});
        // No chunks and a small file: the refusal must rest on the header alone.
        EXPECT_LT(file.size(), 400u);
        start(file, c.memory);
        const Shown refused{MessageIcon::Critical, QString(), QString::fromUtf8(c.text)};
        EXPECT_EQ(m_messages.shown, std::vector<Shown>{refused});
        EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitCannotPlay});
        EXPECT_EQ(m_window->playback(), nullptr);
        // The frame image is never allocated for a refused size.
        EXPECT_TRUE(m_window->reader().frameImage().empty());
    }
}

// The board's pixel (x, y) as the screen had it: rows bottom-up, blue-green-red.
QRgb screenPixel(const Screen& screen, int width, int height, int x, int y) {
    // Stored rows run bottom-up, so board row y is stored row height − 1 − y, with 3 bytes per
    // pixel.
    const std::uint8_t* p = screen.pixels.data() + (static_cast<std::size_t>(height - 1 - y) * width + x) * 3;
    // Stored bytes are blue, green, red, so they are passed to qRgb in reverse.
    return qRgb(p[2], p[1], p[0]);
}

TEST_F(PlayerWindowTest, BoardShowsEachRecordedScreenPixelForPixel) {
    constexpr int kW = 37;  // rows of 111 bytes: no multiple of 4
    constexpr int kH = 23;
    ScreenSequence sequence(kW, kH, 7);
    std::vector<Screen> screens;
    // With the pointer off the board, no arrow covers the pixels compared below.
    screens.push_back(sequence.movePointer(-300, -300));  // the pointer off the board
    screens.push_back(sequence.fillRandom());
    screens.push_back(sequence.changeRect(3, 4, 10, 5));
    screens.push_back(sequence.changeByte(0, 0xFF));
    screens.push_back(sequence.fillPattern(9));
    screens.push_back(sequence.changeRect(30, 0, 7, 23));
    const auto written = testing::record(kW, kH, screens);
    // Each screen was recorded as one pass, so each has a record at screen.time.
    ASSERT_EQ(written.recordedPasses.size(), screens.size());
    start(written.file);
    // Exactly W x H device pixels; a fractional scale may round up by one.
    const QSize device = boardDeviceSize();
    EXPECT_GE(device.width(), kW);
    EXPECT_GE(device.height(), kH);
    // The device size may exceed the recording by less than one device pixel ratio, which is what
    // rounding a logical size up allows.
    EXPECT_LT(device.width(), kW + m_window->board()->devicePixelRatioF());
    EXPECT_LT(device.height(), kH + m_window->board()->devicePixelRatioF());
    for (const Screen& screen : screens) {
        SCOPED_TRACE(::testing::Message() << "screen at " << screen.time << " ms");
        // This moves to each screen's recorded time and compares every board pixel against that
        // screen.
        at(std::chrono::milliseconds(screen.time));
        const QImage shown = boardPixels();
        ASSERT_GE(shown.width(), kW);
        ASSERT_GE(shown.height(), kH);
        int wrong = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                wrong += shown.pixel(x, y) != screenPixel(screen, kW, kH, x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A recording larger than the window: fitted into it, smoothly scaled,
// until the context menu asks for one frame pixel per screen pixel, which
// scrolls.
TEST_F(PlayerWindowTest, ARecordingLargerThanTheWindowIsFittedOrScrolledAtItsOwnSize) {
    constexpr int kWidth = 2000;
    constexpr int kHeight = 1500;
    std::vector<RowFill> rows;
    for (int y = 0; y < kHeight; ++y) {
        // The top half is dark and the bottom half is light, so samples at a quarter and at three
        // quarters of the height show whether the image is placed and scaled without distortion.
        rows.push_back({y, static_cast<std::uint8_t>(y < kHeight / 2 ? 0x20 : 0xD0)});
    }
    const Bytes frame = recordBytes(kWidth, kHeight, FrameRecord{0, 0, 0, 0}, rows);
    // A second record at 60 s keeps playback from finishing during the test.
    const Bytes later = recordBytes(kWidth, kHeight, FrameRecord{0, 0, 60'000, 0}, {{0, 0x20}});
    start(testing::assembleFile(kWidth, kHeight, 60'000, {frame, later}));
    ASSERT_NE(m_window->playback(), nullptr);
    auto* view = m_window->findChild<QScrollArea*>();
    ASSERT_NE(view, nullptr);
    // Context-menu actions are looked up by their text among the window's actions.
    const auto action = [this](const QString& text) -> QAction* {
        for (QAction* candidate : m_window->actions()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    };
    QAction* fit = action(QStringLiteral("适合窗口大小"));
    QAction* actual = action(QStringLiteral("实际大小（1:1）"));
    ASSERT_NE(fit, nullptr);
    ASSERT_NE(actual, nullptr);
    // A recording larger than the window starts out fitted.
    EXPECT_TRUE(fit->isChecked());
    ASSERT_LT(m_window->width(), kWidth) << "the test needs a window smaller than the recording";

    // Fitted means: inside the view, touching it on at least one side to within a pixel, keeping
    // 2000:1500 to within 0.01, and still showing the dark half above the light one.
    const auto expectFitted = [&] {
        QCoreApplication::processEvents();
        const QSize board = m_window->board()->size();
        EXPECT_LE(board.width(), view->width());
        EXPECT_LE(board.height(), view->height());
        // As large as fits, and not stretched.
        EXPECT_TRUE(board.width() >= view->width() - 1 || board.height() >= view->height() - 1);
        EXPECT_NEAR(static_cast<double>(board.width()) / board.height(), double(kWidth) / kHeight, 0.01);
        const QImage shown = boardPixels();
        EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 4), grey(0x20));
        EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() * 3 / 4), grey(0xD0));
    };
    expectFitted();

    actual->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(actual->isChecked());
    // At actual size the board has exactly the recording's device pixels, and the scroll ranges
    // equal the board's size minus the viewport's.
    EXPECT_EQ(boardDeviceSize(), QSize(kWidth, kHeight));
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), m_window->board()->width() - view->viewport()->width());
    EXPECT_EQ(view->verticalScrollBar()->maximum(), m_window->board()->height() - view->viewport()->height());
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);

    fit->trigger();
    expectFitted();
}

// A recording no larger than the screen is shown one frame pixel per device
// pixel, also in a window smaller than the screen (a maximised window loses
// its frame and the desktop's panels): it scrolls instead of being blurred.
// Only a recording larger than the screen is fitted at first; either way
// the context menu offers both.
TEST_F(PlayerWindowTest, ARecordingThatFitsTheScreenIsShownPixelForPixelInASmallerWindow) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The primary screen's size in device pixels, which is the unit a recording's size is in.
    const QSize screenSize = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    struct Case {
        QSize recording;
        bool fitted;
    };
    // Equal to the screen, or 200 narrower and 1 shorter, plays one to one. One pixel too wide or
    // too tall starts fitted.
    const Case cases[] = {
        {screenSize, false},
        {screenSize - QSize(200, 1), false},
        {screenSize + QSize(1, 0), true},
        {screenSize + QSize(0, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.recording.width() << "x" << c.recording.height());
        const int w = c.recording.width();
        const int h = c.recording.height();
        ScreenSequence sequence(w, h, 11);
        const std::vector<Screen> screens = {sequence.movePointer(-300, -300), sequence.fillRandom()};
        start(testing::record(w, h, screens).file);
        ASSERT_NE(m_window->playback(), nullptr);
        // This jumps to the time of the random screen, so every compared pixel is known.
        at(std::chrono::milliseconds(screens.back().time));
        // Smaller than the recording, as a maximised window with a frame is.
        m_window->showNormal();
        m_window->resize(screen->geometry().size() * 2 / 3);
        QCoreApplication::processEvents();
        QScrollArea* view = m_window->view();
        // Which action starts checked depends only on whether the recording exceeds the screen.
        EXPECT_EQ(m_window->actualSizeAction()->isChecked(), !c.fitted);
        EXPECT_EQ(m_window->fitAction()->isChecked(), c.fitted);
        const auto expectOwnSize = [&] {
            QCoreApplication::processEvents();
            // Exactly W x H device pixels; under a scale of 2 an odd side
            // rounds up by one.
            const QSize device = boardDeviceSize();
            const qreal ratio = m_window->board()->devicePixelRatioF();
            EXPECT_TRUE(device.width() >= w && device.width() < w + ratio) << device.width();
            EXPECT_TRUE(device.height() >= h && device.height() < h + ratio) << device.height();
            // A vertical scroll range above zero shows the window is smaller than the recording
            // while one-to-one.
            EXPECT_GT(view->verticalScrollBar()->maximum(), 0) << "scrolls to the rest";
            const QImage shown = boardPixels();
            ASSERT_GE(shown.width(), w);
            ASSERT_GE(shown.height(), h);
            int wrong = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    wrong += shown.pixel(x, y) != screenPixel(screens.back(), w, h, x, y);
                }
            }
            EXPECT_EQ(wrong, 0);
        };
        const auto expectFitted = [&] {
            QCoreApplication::processEvents();
            EXPECT_LE(m_window->board()->width(), view->width());
            EXPECT_LE(m_window->board()->height(), view->height());
            // Fitted means shrunk below the recording's own width.
            EXPECT_LT(boardDeviceSize().width(), w);
        };
        // Both branches go through both actions, so each menu entry is checked from either
        // starting mode.
        if (c.fitted) {
            expectFitted();
            m_window->actualSizeAction()->trigger();
            expectOwnSize();
        } else {
            expectOwnSize();
            m_window->fitAction()->trigger();
            expectFitted();
            m_window->actualSizeAction()->trigger();
            expectOwnSize();
        }
    }
}

TEST_F(PlayerWindowTest, PointerOnlyRecordRedrawsWithThePointerMoved) {
    constexpr int kW = 60;
    constexpr int kH = 40;
    // The first record paints the whole frame grey and puts the pointer at (2, 2). The second, at
    // 50 ms, has no rows and moves the pointer to (20, 5).
    const Bytes first = recordBytes(kW, kH, FrameRecord{2, 2, 0, 0}, allRows(kH, 0x80));
    const Bytes moved = recordBytes(kW, kH, FrameRecord{20, 5, 50, 0}, {});
    start(testing::assembleFile(kW, kH, 50, {first, moved}));
    // The arrow's tip is black at the hot spot, its inside white.
    QImage shown = boardPixels();
    EXPECT_EQ(shown.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(3, 4), qRgb(255, 255, 255));
    // At (22, 22), 20 pixels past the hot spot, the frame shows through.
    EXPECT_EQ(shown.pixel(2 + 20, 2 + 20), grey(0x80)) << "around the arrow the frame shows";

    const int draws = m_window->playback()->draws();
    at(50ms);
    // The pointer-only record produces exactly one more draw.
    EXPECT_EQ(m_window->playback()->draws(), draws + 1);
    ASSERT_EQ(m_window->board()->pointer(), (PointerPosition{20, 5}));
    shown = boardPixels();
    // The arrow's old place shows the frame again, so the previous arrow has been erased.
    EXPECT_EQ(shown.pixel(2, 2), grey(0x80));
    EXPECT_EQ(shown.pixel(3, 4), grey(0x80));
    EXPECT_EQ(shown.pixel(20, 5), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(21, 7), qRgb(255, 255, 255));
}

TEST_F(PlayerWindowTest, ASplitScreenIsDrawnOnceAndComplete) {
    constexpr int kW = 30;
    constexpr int kH = 20;
    // The recorder splits a screen with too many spans into records with the
    // same time and pointer; here the top and the bottom half, in two chunks.
    std::vector<RowFill> top, bottom;
    for (int y = 0; y < kH; ++y) {
        (y < kH / 2 ? top : bottom).push_back({y, static_cast<std::uint8_t>(0x30 + y)});
    }
    // The first record fills every row with 0x10. The top half goes into the first chunk after it
    // and the bottom half into a second chunk, both at 200 ms, with the pointer at (−100, −100)
    // and off the board.
    const Bytes before = recordBytes(kW, kH, FrameRecord{-100, -100, 0, 0}, allRows(kH, 0x10));
    Bytes firstChunk = before;
    const Bytes topHalf = recordBytes(kW, kH, FrameRecord{-100, -100, 200, 0}, top);
    firstChunk.insert(firstChunk.end(), topHalf.begin(), topHalf.end());
    const Bytes bottomHalf = recordBytes(kW, kH, FrameRecord{-100, -100, 200, 0}, bottom);
    start(testing::assembleFile(kW, kH, 200, {firstChunk, bottomHalf}));
    // Starting draws the record at 0 ms.
    ASSERT_EQ(m_window->playback()->draws(), 1);
    QCoreApplication::processEvents();
    const std::uint64_t paints = m_window->board()->paints();

    at(199ms);
    EXPECT_EQ(m_window->playback()->draws(), 1);
    at(200ms);
    EXPECT_EQ(m_window->playback()->recordsApplied(), 3);
    // Three records have been applied, but only one new draw was made for the split screen.
    EXPECT_EQ(m_window->playback()->draws(), 2);
    QCoreApplication::processEvents();
    // A repaint really happened since the 0 ms frame.
    EXPECT_GT(m_window->board()->paints(), paints);
    // What the screen got (the window's backing store), not a fresh rendering.
    const QImage onScreen = m_window->screen()->grabWindow(m_window->winId()).toImage();
    ASSERT_GE(onScreen.width(), kW);
    ASSERT_GE(onScreen.height(), kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Every row shows 0x30 + y and none keeps the 0x10 of the earlier frame, so the one
            // draw covered both halves.
            ASSERT_EQ(onScreen.pixel(x, y), grey(static_cast<std::uint8_t>(0x30 + y))) << x << ", " << y;
        }
    }
}

TEST_F(PlayerWindowTest, CloseButtonEndsAtOnce) {
    const Bytes first = recordBytes(4, 2, FrameRecord{0, 0, 0, 0}, {{0, 0x40}});
    const Bytes later = recordBytes(4, 2, FrameRecord{0, 0, 10'000, 0}, {{1, 0x41}});
    start(testing::assembleFile(4, 2, 10'000, {first, later}));
    ASSERT_EQ(m_window->playback()->recordsApplied(), 1);
    QTest::mouseClick(child<CloseButton>("图形按钮1"), Qt::LeftButton);
    // The close button emits the finished exit code at once, without the end notice.
    EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitFinished});
    EXPECT_TRUE(m_messages.shown.empty());
    // A later tick at 20 s must apply nothing and emit no second exit code.
    at(20s);
    EXPECT_EQ(m_window->playback()->recordsApplied(), 1) << "playback went on after the close";
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(m_exitCodes.size(), 1u);
}

TEST_F(PlayerWindowTest, ClosingTheWindowEndsToo) {
    const Bytes first = recordBytes(4, 2, FrameRecord{0, 0, 0, 0}, {{0, 0x40}});
    const Bytes later = recordBytes(4, 2, FrameRecord{0, 0, 10'000, 0}, {{1, 0x41}});
    start(testing::assembleFile(4, 2, 10'000, {first, later}));
    m_window->close();
    EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitFinished});
    EXPECT_TRUE(m_messages.shown.empty());
}

TEST_F(PlayerWindowTest, DamagedChunksAreToldOnceBeforeTheEnd) {
    const Bytes a = recordBytes(4, 2, FrameRecord{0, 0, 0, 0}, {{0, 0x40}});
    const Bytes b = recordBytes(4, 2, FrameRecord{0, 0, 10, 0}, {{1, 0x41}});
    const Bytes c = recordBytes(4, 2, FrameRecord{0, 0, 20, 0}, {{0, 0x42}});
    // Four chunks in the order a, b, c, a.
    Bytes file = testing::assembleFile(4, 2, 20, {a, b, c, a});
    RecordingLayout layout;
    ASSERT_EQ(locateRecording(file, layout), ReadError::None);
    const auto pieces = splitChunks(file, layout.chunkRegion);
    ASSERT_EQ(pieces.size(), 4u);
    for (const std::size_t damaged : {1, 3}) {
        // Overwriting byte 4 of chunks 1 and 3 spoils them, leaving only a at 0 ms and c at 20 ms
        // to apply.
        file[pieces[damaged].offset + 4] = 'x';
    }
    start(file);
    at(1s);
    EXPECT_EQ(m_window->playback()->recordsApplied(), 2);
    // Two damaged chunks bring a single damage warning, and it comes before the end notice.
    EXPECT_EQ(m_messages.shown, (std::vector<Shown>{kDamaged, kFinished}));
    EXPECT_EQ(m_exitCodes, std::vector<int>{player::kExitFinished});
}

TEST_F(PlayerWindowTest, PlaysOnTheRealClockWithoutRunningAhead) {
    RecordedMessages messages;
    PlayerWindow window(PlayerEnvironment{&messages});
    QSignalSpy finished(&window, &PlayerWindow::finished);
    window.show();
    std::vector<Bytes> chunks;
    for (const std::int32_t time : {0, 40, 80}) {
        chunks.push_back(recordBytes(4, 2, FrameRecord{0, 0, time, 0}, {{time == 40 ? 1 : 0, 0x50}}));
    }
    const QString path = writeFile(testing::assembleFile(4, 2, 80, chunks));
    const auto began = std::chrono::steady_clock::now();
    window.start(path, QStringLiteral("录象.exe"));
    // finished may already have been emitted inside start, so the count is checked before waiting
    // up to 5 s.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));
    const auto took = std::chrono::steady_clock::now() - began;
    // On the real clock the end cannot come before the last record's 80 ms.
    EXPECT_GE(took, 80ms) << "the last record is at 80 ms";
    EXPECT_EQ(finished.at(0).at(0).toInt(), player::kExitFinished);
    EXPECT_EQ(window.playback()->recordsApplied(), 3);
    EXPECT_EQ(messages.shown, std::vector<Shown>{kFinished});
}

// Resident plus mapped address space now, in bytes.
std::uint64_t addressSpace() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    // The first field of /proc/self/statm is the program's total size in pages.
    const int got = statm ? std::fscanf(statm, "%lu", &pages) : 0;
    if (statm) {
        std::fclose(statm);
    }
    // The result is 0 when the value cannot be read.
    return got == 1 ? pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

class PlayerWindowMemoryTest : public PlayerWindowTest {
  protected:
    // Starts `path` with the address space capped `headroom` bytes above what
    // the process has; true when the player told and ended as it should.
    bool toldOutOfMemory(const QString& path, rlim_t headroom) {
        // The window is created before the limit is set, with a memory size of 0.
        makeWindow(0);
        const rlim_t cap = addressSpace() + headroom;
        // The soft and hard limits are both set to the current size plus the headroom.
        const rlimit limit{cap, cap};
        // If the limit cannot be set, the result is false, and the test's child process then exits
        // with 3.
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            return false;
        }
        m_window->start(path, QStringLiteral("录象.exe"));
        const Shown told{MessageIcon::Critical, QString(), QStringLiteral("内存不足，无法播放录象文件")};
        // True only when the out-of-memory error is the one message shown and the exit code is the
        // cannot-play one.
        return m_messages.shown == std::vector<Shown>{told} &&
               m_exitCodes == std::vector<int>{player::kExitCannotPlay};
    }
};

TEST_F(PlayerWindowMemoryTest, NoMemoryForTheFrameIsToldNotCrashedOn) {
#if defined(__SANITIZE_ADDRESS__)
    // The allocator under AddressSanitizer aborts instead of failing, so the test is skipped
    // there.
    GTEST_SKIP() << "AddressSanitizer's allocator aborts instead of failing";
#endif
    // In threadsafe style the death test runs in a freshly started child process, so the
    // address-space limit and the large allocation never touch this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 16384 x 16384 passes every size rule, but its 805 MB frame does not fit
    // in 100 MB more address space.
    const QString path = writeFile(testing::assembleFile(16384, 16384, 0, {}));
    // The child process reports through _Exit: 0 when the player told and ended correctly, 3
    // otherwise. A frame of 16384 × 16384 × 3 is 805,306,368 bytes.
    EXPECT_EXIT(std::_Exit(toldOutOfMemory(path, 100'000'000) ? 0 : 3), ::testing::ExitedWithCode(0), "");
}

// Where the desktop places windows, the player asks for the recording whole:
// never enlarged, scaled down keeping its shape, and never too small for the
// panel.
TEST(FloatingPlayerSizeTest, TheRecordingWholeWithinTheScreenAndRoomForThePanel) {
    const QScreen& screen = *QGuiApplication::primaryScreen();
    const QSize room = screen.availableSize();
    // Room for twice the panel's least window, as the cases below assume.
    ASSERT_GE(room.width(), 760);
    ASSERT_GE(room.height(), 500);
    const double ratio = screen.devicePixelRatio();
    // Recordings are measured in device pixels and windows in logical ones, so each case builds
    // its recording through this conversion.
    const auto device = [ratio](QSize logical) { return (QSizeF(logical) * ratio).toSize(); };
    struct Case {
        const char* what;
        QSize recording;  // device pixels
        QSize window;     // logical pixels
    };
    // A recording twice the screen's width is halved to (width, height / 2), keeping its shape. A
    // 40 × 30 recording is raised to the least window of 380 × 250. A band ten screens wide is
    // scaled to full width, with its height held at 250.
    for (const Case& c : {
             Case{"smaller", device(room / 2 + QSize(1, 1)), room / 2 + QSize(1, 1)},
             Case{"the screen's size", device(room), room},
             Case{"wider", device(QSize(room.width() * 2, room.height())),
                  QSize(room.width(), room.height() / 2)},
             Case{"taller", device(QSize(room.width(), room.height() * 2)),
                  QSize(room.width() / 2, room.height())},
             Case{"tiny", QSize(40, 30), QSize(380, 250)},
             Case{"a thin band", device(QSize(room.width() * 10, 20)), QSize(room.width(), 250)},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(floatingPlayerSize(c.recording, screen), c.window);
    }
}

}  // namespace
}  // namespace pixvane
