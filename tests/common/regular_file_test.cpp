// Reading outside files: only regular ones, never waiting, never past a limit.
#include "common/regular_file.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace pixvane {
namespace {

// Makes a fresh directory under /tmp with mkdtemp and deletes it, with its contents, when
// destroyed; valid() is false when mkdtemp failed.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        char name[] = "/tmp/regular-file-XXXXXX";
        if (::mkdtemp(name) != nullptr) {
            m_path = name;
        }
    }
    ~TemporaryFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    // Copying is deleted so that only one object removes the folder.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    bool valid() const { return !m_path.empty(); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ReadRegularFile, ReadsRegularFilesWithinTheLimitAndRefusesEverythingElse) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.valid());
    writeFile(folder.file("ten"), "0123456789");
    writeFile(folder.file("empty"), "");
    // The link points at "ten", and its case expects those ten bytes, so the reader follows links.
    ASSERT_EQ(::symlink(folder.file("ten").c_str(), folder.file("link").c_str()), 0);
    // A FIFO nobody writes to: a blocking open would wait for ever.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    // A bound Unix socket exists as a path but cannot be opened as a file; its case expects ENXIO
    // from the open.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", folder.file("socket").c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        std::uint64_t limit;
        RegularFileProblem problem;
        int error;
        std::string bytes;
    };
    // A limit equal to the size passes and one byte less gives TooLarge. A FIFO, a directory and a
    // device are NotRegular, with no error. Paths that cannot be opened give CannotOpen with the
    // errno of the open.
    const Case cases[] = {
        {folder.file("ten"), 10, RegularFileProblem::None, 0, "0123456789"},
        {folder.file("ten"), 9, RegularFileProblem::TooLarge, 0, ""},
        {folder.file("empty"), 0, RegularFileProblem::None, 0, ""},
        {folder.file("link"), 100, RegularFileProblem::None, 0, "0123456789"},
        {folder.file("fifo"), 100, RegularFileProblem::NotRegular, 0, ""},
        {folder.file("socket"), 100, RegularFileProblem::CannotOpen, ENXIO, ""},
        {folder.file("."), 100, RegularFileProblem::NotRegular, 0, ""},
        {"/dev/zero", 100, RegularFileProblem::NotRegular, 0, ""},
        {folder.file("missing"), 100, RegularFileProblem::CannotOpen, ENOENT, ""},
        {folder.file("ten/inside"), 100, RegularFileProblem::CannotOpen, ENOTDIR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The buffer starts with three bytes so each case shows it is replaced, and left empty on
        // every failure.
        LargeBytes bytes{1, 2, 3};
        const RegularFileRead read = readRegularFile(c.path, c.limit, bytes);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.error, c.error) << std::strerror(read.error);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    }
    ::close(listening);
}

TEST(ReadRegularFile, AFileLargerThanItsSizeSaidIsStillHeldToTheLimit) {
    // /proc files say they are empty and hold bytes all the same.
    LargeBytes bytes;
    // A limit of 1 << 20, that is 1048576 bytes, is far above what this file holds.
    const RegularFileRead whole = readRegularFile("/proc/self/status", 1 << 20, bytes);
    ASSERT_EQ(whole.problem, RegularFileProblem::None);
    ASSERT_GT(bytes.size(), 20u);
    const std::string text(bytes.begin(), bytes.end());
    // rfind from position 0 only matches at the start, so this checks that the text begins with
    // "Name:".
    EXPECT_EQ(text.rfind("Name:", 0), 0u) << text.substr(0, 40);

    // Reusing the buffer shows that a read stopped by the limit empties it rather than keeping the
    // earlier contents.
    const RegularFileRead limited = readRegularFile("/proc/self/status", 20, bytes);
    EXPECT_EQ(limited.problem, RegularFileProblem::TooLarge);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace pixvane
