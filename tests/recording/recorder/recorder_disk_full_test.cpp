// A disk that fills while recording: the file must still play, up to its last
// complete chunk, or be removed when not even its end fits. Runs on a small
// tmpfs that the test mounts (root only; skipped elsewhere).

#include "recorder_test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pixvane {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::ExpectedRecord;

// Fills the file system of `folder` up to the last byte, then frees
// `leaveFree` bytes again (a multiple of the page: tmpfs counts pages).
void fillDisk(const std::string& folder, std::size_t leaveFree) {
    const std::string filler = folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<char> block(64 * 1024, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) == 1) {
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ASSERT_GE(size, static_cast<off_t>(leaveFree));
    ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(leaveFree)), 0);
    ::close(fd);
}

class RecorderOnASmallDisk : public ::testing::Test {
  protected:
    static constexpr std::size_t kDiskSize = 512 * 1024;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pixvane-disk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        const std::string options = "size=" + std::to_string(kDiskSize);
        if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            const int error = errno;
            ::rmdir(m_folder.c_str());
            m_folder.clear();
            GTEST_SKIP() << "cannot mount a tmpfs to fill (" << std::strerror(error) << "); needs root";
        }
    }
    void TearDown() override {
        if (!m_folder.empty()) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
            ::rmdir(m_folder.c_str());
        }
    }
    QString path(const char* name) const { return QString::fromStdString(m_folder + "/" + name); }

    std::string m_folder;
};

TEST_F(RecorderOnASmallDisk, FileThatFillsTheDiskPlaysUpToItsLastCompleteChunk) {
    const QSize size(128, 96);  // 36,864 bytes of noise a frame: a chunk each
    std::vector<testing::ScriptedPass> passes;
    std::vector<testing::Screen> screens;  // the same passes as the format library takes them
    for (std::uint32_t i = 0; i < 10; ++i) {
        passes.push_back({testing::noiseScreen(size, i + 1), QPoint(static_cast<int>(i), 1), 1ms});
        screens.push_back({testing::frameRowsByPixel(passes.back().screen),
                           {static_cast<std::int16_t>(i), 1},
                           static_cast<std::int32_t>(i + 1)});
    }
    // Where the chunks of the file will end: the recorder writes the same
    // bytes as the writer does in memory.
    const testing::WrittenRecording reference = testing::record(size.width(), size.height(), screens, 0);
    RecordingLayout layout;
    ASSERT_EQ(locateRecording(reference.file, layout), ReadError::None);
    std::vector<std::size_t> chunkEnds;
    for (const ByteRange& piece : splitChunks(reference.file, layout.chunkRegion)) {
        chunkEnds.push_back(piece.offset + piece.size + recording::kChunkSeparator.size());
    }
    ASSERT_EQ(chunkEnds.size(), 10u);
    // Larger than a page, so that it never fits in the slack of the file's
    // last page alone.
    const Bytes runtime = makePlayerRuntime(Bytes(6000, 0x5A));
    const std::size_t tail = recording::kTrailerSize + recording::kSectionMarker.size() + runtime.size();
    const auto pages = [](std::size_t bytes) { return (bytes + 4095) / 4096 * 4096; };

    struct Case {
        const char* what;
        std::size_t room;    // bytes the file may take
        std::size_t chunks;  // chunks the file keeps
    };
    // The file ends with a complete tail after every chunk, so the disk
    // fills at the chunk whose tail no longer fits; cut back to the chunk
    // before, the file is ended where the earlier tail was.
    const Case cases[] = {
        {"room for three chunks and the end", pages(chunkEnds[2] + tail), 3},
        {"room for three chunks but not their end", pages(chunkEnds[2]), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.room, chunkEnds[3]);
        ASSERT_EQ(c.room - chunkEnds[2] >= tail, c.chunks == 3);
        fillDisk(m_folder, c.room);
        auto script = std::make_shared<testing::ScreenScript>();
        script->size = size;
        script->passes = passes;
        script->clock = std::make_shared<testing::ManualClock>();
        const QString file = path("full.exe");
        const testing::Recorded recorded = testing::recordScript(script, file, {0, 0}, runtime);
        const RecordingOutcome& outcome = recorded.outcome;
        EXPECT_EQ(outcome.end, RecordingEnd::WriteFailed);
        EXPECT_TRUE(outcome.detail.contains(QStringLiteral("磁盘空间不足"))) << outcome.detail.toStdString();
        EXPECT_EQ(recorded.finishingCalls, 1);
        // Chunks are written behind the loop, which may run ahead of the
        // failed write; it ends at the first pass that learns of it, and
        // nothing it recorded after the failure stays in the file.
        EXPECT_EQ(script->grabsBeyondScript, 0);
        EXPECT_EQ(outcome.path, file);
        EXPECT_EQ(outcome.chunks, c.chunks);
        EXPECT_EQ(outcome.duration, screens[c.chunks - 1].time);
        const Bytes bytes = testing::readWholeFile(file);
        std::vector<testing::ExpectedRecord> kept;
        for (std::size_t i = 0; i < c.chunks; ++i) {
            kept.push_back({screens[i].pixels, screens[i].pointer, screens[i].time});
        }
        testing::expectReplays(bytes, size, kept);
        // The uncut recording's first chunks, then the end.
        const auto chunksEnd = static_cast<std::ptrdiff_t>(chunkEnds[c.chunks - 1]);
        ASSERT_GE(bytes.size(), chunkEnds[c.chunks - 1]);
        EXPECT_TRUE(std::equal(reference.file.begin(), reference.file.begin() + chunksEnd, bytes.begin(),
                               bytes.begin() + chunksEnd));
        EXPECT_EQ(bytes.size(), chunkEnds[c.chunks - 1] + tail);
        EXPECT_TRUE(QFileInfo(file).isExecutable());
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_EQ(::unlink((m_folder + "/filler").c_str()), 0);
    }
}

TEST_F(RecorderOnASmallDisk, PlayerThatDoesNotFitLeavesNoFile) {
    const QSize size(8, 8);
    auto script = std::make_shared<testing::ScreenScript>();
    script->size = size;
    script->passes = {{testing::noiseScreen(size, 1), QPoint(1, 1), 1ms}};
    script->clock = std::make_shared<testing::ManualClock>();
    const Bytes image = [] {
        Bytes bytes = testing::testPlayerImage();
        bytes.resize(kDiskSize + 4096, 0x90);
        return bytes;
    }();
    const QString file = path("player.exe");
    const testing::Recorded recorded =
        testing::recordScript(script, file, {0}, defaultPlayerRuntime(), image);
    EXPECT_EQ(recorded.outcome.end, RecordingEnd::WriteFailed);
    EXPECT_TRUE(recorded.outcome.path.isEmpty());
    EXPECT_EQ(recorded.outcome.passes, 0);
    EXPECT_EQ(recorded.finishingCalls, 0);
    EXPECT_EQ(script->grabs, 0);
    EXPECT_FALSE(QFileInfo::exists(file));
}

}  // namespace
}  // namespace pixvane
