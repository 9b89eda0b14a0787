/*
 * Tests the config.ini reader and writer. A config path holding a fifo, a folder or a link to one
 * must read as missing, without blocking. Files in UTF-8 or GBK must read back as UTF-8. A write
 * converts a GBK file to UTF-8 while keeping its lines. Leftover folders named like temporary
 * files must not stop a save. A new file follows the umask, while an existing file keeps its mode.
 */
#include "settings/config/ini_file.h"

#include "settings/config/config_folder_test.h"
#include "settings/config/save_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace pixvane {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ConfigFolderTest {};

// "截屏文件" as GBK bytes (checked with iconv -f GBK).
constexpr const char* kGbkScreenshots = "\xBD\xD8\xC6\xC1\xCE\xC4\xBC\xFE";

// Runs `read` on its own thread and gives its result, or nothing when it has
// not returned within a few seconds. A stuck thread is abandoned on purpose:
// waiting for it would hang the whole test run, and the process's exit ends it.
template <class Read>
auto finishesSoon(Read read) -> std::optional<decltype(read())> {
    // std::launch::async forces a new thread, so a read that blocks, such as opening a fifo that
    // has no writer, cannot block the test's own thread.
    auto future = std::async(std::launch::async, read);
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        new auto(std::move(future));  // never destroyed: its destructor would wait
        return std::nullopt;
    }
    return future.get();
}

TEST_F(IniFileTest, ConfigThatIsNotARegularFileReadsAsMissing) {
    const std::string real = dir() + "/real";
    struct Case {
        const char* name;
        void (*make)(const std::string& ini, const std::string& real);
    };
    // Each case puts something other than a regular file at config.ini's path. The link cases
    // first make their target at `real`, and the dangling link points at nothing.
    const Case cases[] = {
        {"fifo",
         [](const std::string& ini, const std::string&) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }},
        {"folder", [](const std::string& ini, const std::string&) { fs::create_directory(ini); }},
        {"link to a fifo",
         [](const std::string& ini, const std::string& real) {
             ASSERT_EQ(::mkfifo(real.c_str(), 0600), 0);
             fs::create_symlink(real, ini);
         }},
        {"link to a folder",
         [](const std::string& ini, const std::string& real) {
             fs::create_directory(real);
             fs::create_directory_symlink(real, ini);
         }},
        {"dangling link",
         [](const std::string& ini, const std::string& real) { fs::create_symlink(real, ini); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both paths are cleared first, or the previous case's entry would collide with the next
        // case's creation.
        fs::remove_all(ini());
        fs::remove_all(real);
        c.make(ini(), real);
        const auto plan = finishesSoon([this] { return readAutoSavePlan(places()); });
        ASSERT_TRUE(plan) << "reading config.ini did not return";
        EXPECT_FALSE(plan->automatic);
        const auto options = finishesSoon([this] { return readSaveOptions(places()); });
        ASSERT_TRUE(options) << "reading config.ini did not return";
        EXPECT_FALSE(options->automatic);
        // Reading as missing means manual saving, with the default folder under the program
        // directory.
        EXPECT_EQ(options->folder, dir() + "/截屏文件/");
    }
}

TEST_F(IniFileTest, LinkToARegularFileIsFollowed) {
    const std::string real = dir() + "/elsewhere.ini";
    // Read through the link, the target's plan comes back, with "/shots" given a trailing slash.
    std::ofstream(real, std::ios::binary) << "[Save]\nMethod=auto\nPath=/shots\nMode=bmp\n";
    fs::create_symlink(real, ini());
    const AutoSavePlan plan = readAutoSavePlan(places());
    EXPECT_TRUE(plan.automatic);
    EXPECT_EQ(plan.folder, "/shots/");
    EXPECT_EQ(plan.format, AutoSaveFormat::Bmp);
}

TEST_F(IniFileTest, GbkPathIsHandedOutAsUtf8) {
    // The file mixes CRLF line endings with GBK bytes. The plan gets the UTF-8 folder with a
    // trailing slash, and the dialog options get it without one.
    writeConfig(std::string("[Save]\r\nMethod=auto\r\nPath=/home/u/") + kGbkScreenshots + "\r\nMode=bmp\r\n");
    const AutoSavePlan plan = readAutoSavePlan(places());
    EXPECT_TRUE(plan.automatic);
    EXPECT_EQ(plan.folder, "/home/u/截屏文件/");
    EXPECT_EQ(plan.format, AutoSaveFormat::Bmp);
    EXPECT_EQ(readSaveOptions(places()).folder, "/home/u/截屏文件");

    // A relative GBK folder is decoded, then resolved.
    writeConfig(std::string("[Save]\nMethod=auto\nPath=") + kGbkScreenshots + "\n");
    EXPECT_EQ(readAutoSavePlan(places()).folder, dir() + "/截屏文件/");
}

TEST_F(IniFileTest, ValuesAreReadInEitherEncoding) {
    struct Case {
        const char* name;
        std::string file;
        std::string path;  // what readIniValue gives for Save/Path
    };
    // Each file stores Save/Path in a different encoding or byte layout, and readIniValue must
    // return UTF-8. In the comment-and-section case, the Path under the other section is not
    // taken.
    const Case cases[] = {
        {"utf-8", "[Save]\nPath=/home/u/截屏文件\n", "/home/u/截屏文件"},
        {"utf-8 with byte-order mark", "\xEF\xBB\xBF[Save]\nPath=/截图\n", "/截图"},
        {"gbk", std::string("[Save]\nPath=/home/u/") + kGbkScreenshots + "\n", "/home/u/截屏文件"},
        // C1 AA CD A8 has the shape of UTF-8, but C1 can only start an overlong form.
        {"gbk that looks like utf-8", "[Save]\nPath=/data/\xC1\xAA\xCD\xA8\n", "/data/联通"},
        {"gbk with a gb18030 byte-order mark", std::string("\x84\x31\x95\x33[Save]\nPath=") + kGbkScreenshots,
         "截屏文件"},
        {"gbk comment and section around the value",
         std::string("; \xC9\xE8\xD6\xC3\n[\xCD\xBC]\nPath=/no\n[Save]\nPath=") + kGbkScreenshots + "\n",
         "截屏文件"},
        // A lead byte whose partner is the line break takes nothing from the next line.
        {"gbk lead byte at the end of a line", "[Save]\nx=\xBD\nPath=/p\n", "/p"},
        {"byte that starts no gbk character",
         "[Save]\nPath=/a\x80"
         "b\n",
         "/a\xEF\xBF\xBD"
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.file);
        EXPECT_EQ(readIniValue(ini(), "Save", "Path"), c.path);
    }
}

TEST_F(IniFileTest, WritingConvertsAGbkFileToUtf8KeepingItsLines) {
    writeConfig(std::string("; \xC9\xE8\xD6\xC3\r\n[Other]\nname=\xCD\xBC\xC6\xAC\n[Save]\nPath=/old/") +
                kGbkScreenshots + "\nMode=jpg\n");
    // Changing one key rewrites the whole file in UTF-8. The GBK comment, the other section and
    // the old path are converted, and the one CRLF ending becomes LF.
    ASSERT_TRUE(writeIniValue(ini(), "Save", "Mode", "bmp"));
    EXPECT_EQ(readConfig(), "; 设置\n[Other]\nname=图片\n[Save]\nPath=/old/截屏文件\nMode=bmp\n");
    EXPECT_EQ(readIniValue(ini(), "Other", "name"), "图片");
}

TEST_F(IniFileTest, LeftoverTemporaryNameDoesNotBlockSaving) {
    // What an earlier writer with a fixed temporary name could leave behind.
    fs::create_directory(ini() + ".tmp");
    fs::create_directory(ini() + ".XXXXXX");
    ASSERT_TRUE(writeSaveOptions(places(), true, "/s", false));
    EXPECT_EQ(readConfig(), "[Save]\nMethod=auto\nPath=/s\nMode=jpg\n");
    EXPECT_TRUE(fs::is_directory(ini() + ".tmp"));
    EXPECT_TRUE(fs::is_directory(ini() + ".XXXXXX"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Only config.ini and the two folders remain, so no temporary file from the save is left.
    EXPECT_EQ(names, (std::vector<std::string>{"config.ini", "config.ini.XXXXXX", "config.ini.tmp"}));
}

class UmaskScope {
  public:
    // umask installs the new mask and returns the old one, which the destructor restores so later
    // tests keep the process's mask.
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

  private:
    mode_t m_old;
};

mode_t permissionsOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

TEST_F(IniFileTest, WrittenFileHasOrdinaryPermissions) {
    // Under umask 027 a new file is expected at 0640. The chmod to 0604 then grants others a bit
    // the umask would remove, so keeping 0604 shows that a rewrite reuses the existing mode.
    const UmaskScope umask(027);
    ASSERT_TRUE(writeIniValue(ini(), "Save", "Method", "auto"));
    EXPECT_EQ(permissionsOf(ini()), 0640u) << "a new file follows the umask";

    ASSERT_EQ(::chmod(ini().c_str(), 0604), 0);
    ASSERT_TRUE(writeIniValue(ini(), "Save", "Mode", "bmp"));
    EXPECT_EQ(permissionsOf(ini()), 0604u) << "an existing file keeps its permissions";
    EXPECT_EQ(readConfig(), "[Save]\nMethod=auto\nMode=bmp\n");
}

}  // namespace
}  // namespace pixvane
