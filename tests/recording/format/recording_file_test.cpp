// Reading a recording from a file path: only regular files, judged from the
// end, and only the recording's own bytes read.

#include "recording/format/recording_file.h"

#include "recording_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pixvane {
namespace {

using testing::Bytes;
using testing::Screen;
using testing::ScreenSequence;

class RecordingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pixvane-recording-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    std::string write(const std::string& name, const Bytes& bytes, long gapInFront = 0) {
        const std::string path = m_folder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (gapInFront > 0) {
            std::fseek(file, gapInFront, SEEK_SET);
        }
        if (!bytes.empty()) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        }
        std::fclose(file);
        return path;
    }

    std::string m_folder;
};

Bytes sample(Bytes playerImage = testing::testPlayerImage()) {
    ScreenSequence s(24, 16, 4);
    std::vector<Screen> screens{s.fillRandom(), s.changeRect(2, 2, 6, 6), s.movePointer(9, 9)};
    return testing::record(24, 16, screens, 0, playerImage).file;
}

// Where the recording's own bytes begin: the marker after the player image.
std::size_t dataMarker(const Bytes& file) {
    RecordingLayout layout;
    EXPECT_EQ(locateRecording(file, layout), ReadError::None);
    return layout.chunkRegion.offset - recording::kSectionMarker.size();
}

TEST_F(RecordingFileTest, ReadsOnlyTheRecordingsOwnBytes) {
    // A player image that holds the marker several times, and one that is
    // a gigabyte of nothing in front of the recording.
    Bytes markedImage = testing::testPlayerImage();
    for (int i = 0; i < 3; ++i) {
        const Bytes marker = testing::bytesOf(recording::kSectionMarker);
        markedImage.insert(markedImage.end(), marker.begin(), marker.end());
        markedImage.insert(markedImage.end(), 100, 0x55);
    }
    struct Case {
        const char* what;
        Bytes file;
        long gap;
    };
    const Case cases[] = {
        {"a plain recording", sample(), 0},
        {"markers in the player image", sample(markedImage), 0},
        {"a gigabyte in front", sample(), 1L << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("r.exe", c.file, c.gap);
        const RecordingFileBytes read = readRecordingFile(path);
        ASSERT_EQ(read.status, RecordingFileStatus::Ok);
        const std::size_t own = dataMarker(c.file);
        EXPECT_EQ(read.offset, static_cast<std::uint64_t>(c.gap) + own);
        EXPECT_EQ(read.bytes, Bytes(c.file.begin() + static_cast<std::ptrdiff_t>(own), c.file.end()));
        EXPECT_EQ(testing::readAllHeaders(read.bytes), testing::readAllHeaders(c.file));
    }
}

TEST_F(RecordingFileTest, RefusesWhatIsNoRegularFileOrNoRecording) {
    const std::string fifo = m_folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes cut = sample();
    cut.pop_back();
    Bytes noDataMarker = sample();
    const std::size_t marker = dataMarker(noDataMarker);
    noDataMarker[marker] = 'x';  // the player image's own marker is gone too: see testPlayerImage
    for (std::size_t i = 0; i + recording::kSectionMarker.size() <= marker; ++i) {
        if (std::equal(recording::kSectionMarker.begin(), recording::kSectionMarker.end(),
                       noDataMarker.begin() + static_cast<std::ptrdiff_t>(i))) {
            noDataMarker[i] = 'x';
        }
    }
    struct Case {
        const char* what;
        std::string path;
        RecordingFileStatus status;
        int error;
    };
    const Case cases[] = {
        {"a FIFO without a writer", fifo, RecordingFileStatus::NotRegularFile, 0},
        {"a device", "/dev/zero", RecordingFileStatus::NotRegularFile, 0},
        {"a folder", m_folder, RecordingFileStatus::NotRegularFile, 0},
        {"no such file", m_folder + "/missing", RecordingFileStatus::CannotOpen, ENOENT},
        {"an empty file", write("empty", {}), RecordingFileStatus::NotARecording, 0},
        {"a recording cut short", write("cut", cut), RecordingFileStatus::NotARecording, 0},
        {"no marker before the data", write("nomarker", noDataMarker), RecordingFileStatus::NotARecording, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordingFileBytes read = readRecordingFile(c.path);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.error, c.error);
        EXPECT_TRUE(read.bytes.empty());
    }
}

// A file whose writer was stopped between writing a new tail and the chunk
// over the old one: the old tail is left in the data, and the file reads as
// RecordingReader reads it whole.
TEST_F(RecordingFileTest, PassesOverATailLeftInTheDataAsTheReaderDoes) {
    ScreenSequence s(24, 16, 6);
    std::vector<Screen> screens{s.fillRandom(), s.fillRandom(), s.fillRandom()};
    MemorySink sink;
    RecordingWriter writer(sink);
    ASSERT_TRUE(writer.keepPlayable(defaultPlayerRuntime()));
    ASSERT_EQ(writer.start(testing::testPlayerImage(), 24, 16, 0), RecordingError::None);
    for (const Screen& screen : screens) {
        const std::int32_t time = screen.time;
        writer.addScreen(screen.pixels.data(), screen.pointer, [time] { return time; });
    }
    // Now the file ends after a chunk: append a tail further on, as the
    // writer does before it writes the next chunk over the old one.
    Bytes file = sink.bytes();
    const std::vector<FrameRecord> before = testing::readAllHeaders(file);
    ASSERT_FALSE(before.empty());
    const Bytes tail(
        file.end() - static_cast<std::ptrdiff_t>(recording::kTrailerSize + 6 + defaultPlayerRuntime().size()),
        file.end());
    file.resize(file.size() + 500, 0);
    file.insert(file.end(), tail.begin(), tail.end());
    EXPECT_EQ(testing::readAllHeaders(file), before);
    const RecordingFileBytes read = readRecordingFile(write("left-over.exe", file));
    ASSERT_EQ(read.status, RecordingFileStatus::Ok);
    EXPECT_EQ(testing::readAllHeaders(read.bytes), before);
}

}  // namespace
}  // namespace pixvane
