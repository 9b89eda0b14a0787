/*
 * Tests FileSink, which writes bytes to a path, keeps the count of bytes written, can cut the file
 * back to an earlier length and keeps the errno of the step that failed. Each test runs in its own
 * temporary folder, made in SetUp and deleted with its contents in TearDown.
 */
#include "recording/format/byte_sink.h"

#include "recording_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pixvane {
namespace {

using testing::Bytes;
using testing::bytesOf;

// Reads a whole file as bytes; a file that cannot be opened gives an empty result.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FileSinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pixvane-sink-XXXXXX").string();
        // mkdtemp writes the random name into the pattern in place, so m_dir keeps the changed
        // string.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string path(const char* name) const { return (m_dir / name).string(); }

    std::filesystem::path m_dir;
};

TEST_F(FileSinkTest, CutsBackAndWritesOnFromThere) {
    const std::string file = path("cut.exe");
    { std::ofstream(file) << "old content that is longer than the new one"; }
    FileSink sink(file);
    ASSERT_TRUE(sink.isOpen());
    EXPECT_EQ(sink.size(), 0u);  // an existing file is emptied
    // 25 bytes in all; cutting to 17 keeps head|chunk one||| and the next write goes on from
    // there.
    ASSERT_TRUE(sink.write(bytesOf("head|chunk one|||chunk tw")));
    EXPECT_EQ(sink.size(), 25u);
    EXPECT_FALSE(sink.truncate(26));  // never longer than what was written
    ASSERT_TRUE(sink.truncate(17));
    EXPECT_EQ(sink.size(), 17u);
    ASSERT_TRUE(sink.write(bytesOf("tail")));
    EXPECT_EQ(sink.error(), 0);
    EXPECT_TRUE(sink.close());
    EXPECT_EQ(readFile(file), bytesOf("head|chunk one|||tail"));
    EXPECT_FALSE(sink.close());
}

TEST_F(FileSinkTest, ReportsWhyItFailed) {
    {
        FileSink sink(path("missing-folder/x.exe"));
        EXPECT_FALSE(sink.isOpen());
        EXPECT_EQ(sink.error(), ENOENT);
        EXPECT_FALSE(sink.write(bytesOf("x")));
        EXPECT_FALSE(sink.close());
    }
    {
        FileSink sink(m_dir.string());  // a folder
        EXPECT_FALSE(sink.isOpen());
        EXPECT_EQ(sink.error(), EISDIR);
    }
    {
        // /dev/full refuses every write as a full disk does.
        FileSink sink("/dev/full");
        if (!sink.isOpen()) {
            GTEST_SKIP() << "/dev/full cannot be opened here";
        }
        // A failed write adds nothing to the size, an empty write still succeeds afterwards, and
        // close then returns false.
        EXPECT_FALSE(sink.write(bytesOf("bytes")));
        EXPECT_EQ(sink.error(), ENOSPC);
        EXPECT_EQ(sink.size(), 0u);
        EXPECT_TRUE(sink.write({}));
        EXPECT_FALSE(sink.close());
    }
}

}  // namespace
}  // namespace pixvane
