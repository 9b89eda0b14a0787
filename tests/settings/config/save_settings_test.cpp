/*
 * Tests the save, recording and screen-cast settings in config.ini, and the places they resolve
 * against. Capture reads an AutoSavePlan, which resolves a relative folder against the program
 * directory and adds a trailing slash. The options dialog reads SaveOptions, which keep the folder
 * as typed, and writes them back with writeSaveOptions. The later tests cover the recording rate,
 * the screen-cast token, and userPlaces, which moves config and folders into the user's own
 * directories.
 */
#include "settings/config/save_settings.h"

#include "settings/config/config_folder_test.h"
#include "settings/config/ini_file.h"
#include "settings/config/recording_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace pixvane {
namespace {

namespace fs = std::filesystem;

class SaveSettingsTest : public ConfigFolderTest {};

// The placeholders are swapped at check time because the fixture's directory is known only when
// the test runs.
struct PlanCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no config.ini at all
    bool automatic;
    std::string folder;  // "<default>": the default screenshot folder; "<dir>": the program directory
    AutoSaveFormat format;
};

TEST_F(SaveSettingsTest, CaptureCompletionReadsTheDecisionFromTheFile) {
    // Automatic saving needs Method=auto, in any case, inside [Save]. Section and key names match
    // in any case and ignore surrounding blanks. A UTF-8 byte-order mark and CRLF are accepted.
    // Any Mode but bmp gives JPEG. An empty or missing Path gives the default folder, and then
    // even Mode=bmp gives JPEG.
    const PlanCase cases[] = {
        {"no file", std::nullopt, false, "", AutoSaveFormat::Jpeg},
        {"empty file", "", false, "", AutoSaveFormat::Jpeg},
        {"other section only", "[Other]\nMethod=auto\n", false, "", AutoSaveFormat::Jpeg},
        {"empty method", "[Save]\nMethod=\nPath=/tmp/x/\nMode=bmp\n", false, "", AutoSaveFormat::Jpeg},
        {"manual word", "[Save]\nMethod=manual\n", false, "", AutoSaveFormat::Jpeg},
        {"capital Auto", "[Save]\nMethod=Auto\nPath=/shots/\nMode=jpg\n", true, "/shots/",
         AutoSaveFormat::Jpeg},
        {"AUTO and BMP", "[save]\nmethod=AUTO\npath=/shots\nmode=BMP\n", true, "/shots/",
         AutoSaveFormat::Bmp},
        {"empty path ignores bmp", "[Save]\nMethod=auto\nPath=\nMode=bmp\n", true, "<default>",
         AutoSaveFormat::Jpeg},
        {"missing path and mode", "[Save]\nMethod=auto\n", true, "<default>", AutoSaveFormat::Jpeg},
        {"png mode means jpeg", "[Save]\nMethod=auto\nPath=/a/b\nMode=png\n", true, "/a/b/",
         AutoSaveFormat::Jpeg},
        {"blanks and CRLF",
         "\xEF\xBB\xBF; comment\r\n[ Save ]\r\n Method = auto \r\n Path = /p q/ \r\nMode=bmp\r\n", true,
         "/p q/", AutoSaveFormat::Bmp},
        {"chinese folder", "[Save]\nMethod=auto\nPath=/home/u/截图\nMode=jpg\n", true, "/home/u/截图/",
         AutoSaveFormat::Jpeg},
        {"relative folder is beside the program", "[Save]\nMethod=auto\nPath=shots\nMode=bmp\n", true,
         "<dir>/shots/", AutoSaveFormat::Bmp},
        {"relative parent folder", "[Save]\nMethod=auto\nPath=../pics\n", true, "<dir>/../pics/",
         AutoSaveFormat::Jpeg},
        {"relative with dot and trailing slash", "[Save]\nMethod=auto\nPath= ./a b/ \n", true, "<dir>/./a b/",
         AutoSaveFormat::Jpeg},
        {"relative chinese folder", "[Save]\nMethod=auto\nPath=截图\n", true, "<dir>/截图/",
         AutoSaveFormat::Jpeg},
        {"key in a later section is not ours", "[Save]\nPath=/x\n[Else]\nMethod=auto\n", false, "",
         AutoSaveFormat::Jpeg},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ini());
        if (c.file) {
            writeConfig(*c.file);
        }
        const AutoSavePlan plan = readAutoSavePlan(places());
        EXPECT_EQ(plan.automatic, c.automatic);
        // Folder and format are compared only for automatic plans.
        if (c.automatic) {
            std::string folder = c.folder == "<default>" ? dir() + "/截屏文件/" : c.folder;
            if (folder.starts_with("<dir>")) {
                // "<dir>" is five characters long, so replace(0, 5, dir()) swaps just the prefix.
                // For example, "<dir>/shots/" becomes the fixture directory followed by "/shots/".
                folder.replace(0, 5, dir());
            }
            EXPECT_EQ(plan.folder, folder);
            EXPECT_EQ(plan.format, c.format);
        }
    }
}

TEST_F(SaveSettingsTest, TargetNameIsFolderStampAndExtension) {
    AutoSavePlan plan;
    plan.automatic = true;
    plan.folder = "/shots/";
    plan.format = AutoSaveFormat::Bmp;
    // fileName joins folder, stamp and the format's extension. A count of 1 adds nothing, while 2
    // or more adds an underscore and the number before the extension.
    EXPECT_EQ(plan.fileName("2026-01-02_03-04-05"), "/shots/2026-01-02_03-04-05.bmp");
    plan.format = AutoSaveFormat::Jpeg;
    EXPECT_EQ(plan.fileName("2026-01-02_03-04-05"), "/shots/2026-01-02_03-04-05.jpg");
    EXPECT_EQ(plan.fileName("2026-01-02_03-04-05", 1), "/shots/2026-01-02_03-04-05.jpg");
    EXPECT_EQ(plan.fileName("2026-01-02_03-04-05", 2), "/shots/2026-01-02_03-04-05_2.jpg");
    EXPECT_EQ(plan.fileName("2026-01-02_03-04-05", 13), "/shots/2026-01-02_03-04-05_13.jpg");
}

TEST_F(SaveSettingsTest, OptionsDialogReadsPathAndModeOnlyInAutomaticMode) {
    const std::string defaultFolder = dir() + "/截屏文件/";

    SaveOptions none = readSaveOptions(places());
    EXPECT_FALSE(none.automatic);
    EXPECT_EQ(none.folder, defaultFolder);
    EXPECT_FALSE(fs::exists(ini())) << "reading must not create the file";

    writeConfig("[Save]\nMethod=\nPath=/kept\nMode=bmp\n");
    // In manual mode the stored Path and Mode are ignored, and the dialog gets the default folder
    // and JPEG.
    SaveOptions manual = readSaveOptions(places());
    EXPECT_FALSE(manual.automatic);
    EXPECT_EQ(manual.folder, defaultFolder);
    EXPECT_FALSE(manual.bmp);

    writeConfig("[Save]\nMethod=auto\nPath=\nMode=Bmp\n");
    SaveOptions autoEmpty = readSaveOptions(places());
    EXPECT_TRUE(autoEmpty.automatic);
    EXPECT_EQ(autoEmpty.folder, defaultFolder);
    EXPECT_TRUE(autoEmpty.bmp);

    writeConfig("[Save]\nMethod=auto\nPath=/mine\nMode=jpg\n");
    SaveOptions autoSet = readSaveOptions(places());
    EXPECT_EQ(autoSet.folder, "/mine");
    EXPECT_FALSE(autoSet.bmp);

    // The dialog shows what the user typed; only the capture resolves it.
    writeConfig("[Save]\nMethod=auto\nPath=../pics\nMode=jpg\n");
    EXPECT_EQ(readSaveOptions(places()).folder, "../pics");
    EXPECT_EQ(readAutoSavePlan(places()).folder, dir() + "/../pics/");
}

TEST_F(SaveSettingsTest, SaveWritesTheThreeKeysInOrder) {
    ASSERT_TRUE(writeSaveOptions(places(), true, "/shots", true));
    EXPECT_EQ(readConfig(), "[Save]\nMethod=auto\nPath=/shots\nMode=bmp\n");

    // An empty Path is stored empty; only reading the plan turns it into the default folder.
    ASSERT_TRUE(writeSaveOptions(places(), true, "", false));
    EXPECT_EQ(readConfig(), "[Save]\nMethod=auto\nPath=\nMode=jpg\n");
    EXPECT_EQ(readAutoSavePlan(places()).folder, dir() + "/截屏文件/");

    // Manual mode resets folder and format to the defaults.
    ASSERT_TRUE(writeSaveOptions(places(), false, "/ignored", true));
    // Method is written empty, and the default folder keeps its trailing slash in the file.
    EXPECT_EQ(readConfig(), "[Save]\nMethod=\nPath=" + dir() + "/截屏文件/\nMode=jpg\n");
    EXPECT_FALSE(readAutoSavePlan(places()).automatic);
}

TEST_F(SaveSettingsTest, WritingKeepsOtherLinesAndSections) {
    // [SAVE] matches in any case and keeps its spelling. Inside it, mode=bmp is rewritten in place
    // as Mode=jpg and Extra stays. Method and Path are appended after the section's last key,
    // before its blank line.
    writeConfig("; mine\n[Other]\nx=1\n\n[SAVE]\nmode=bmp\nExtra=7\n\n[Tail]\ny=2\n");
    ASSERT_TRUE(writeSaveOptions(places(), true, "/s", false));
    EXPECT_EQ(readConfig(),
              "; mine\n[Other]\nx=1\n\n[SAVE]\nMode=jpg\nExtra=7\nMethod=auto\nPath=/s\n\n[Tail]\ny=2\n");
    EXPECT_EQ(readIniValue(ini(), "Tail", "y"), "2");
    EXPECT_EQ(readIniValue(ini(), "Other", "x"), "1");
}

TEST_F(SaveSettingsTest, UnwritableFileReportsFailure) {
    fs::create_directories(ini());  // a folder where the file should be
    EXPECT_FALSE(writeSaveOptions(places(), true, "/s", false));
    // The failed attempts leave no temporary files behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"config.ini"});
}

TEST_F(SaveSettingsTest, TheRecordingRateIsThirtyOrSixty) {
    // Only 30 and 60 are read as given. A missing file, any other value, or the key outside
    // [Record] gives 30. Section and key names match in any case.
    const std::pair<std::optional<std::string>, int> cases[] = {
        {std::nullopt, 30},
        {"[Record]\nPassesPerSecond=60\n", 60},
        {"[record]\npassespersecond=30\n", 30},
        {"[Record]\nPassesPerSecond=1000\n", 30},  // no spinning the processor from a typo
        {"[Record]\nPassesPerSecond=sixty\n", 30},
        {"[Save]\nPassesPerSecond=60\n", 30},
    };
    for (const auto& [file, rate] : cases) {
        SCOPED_TRACE(file.value_or("no file"));
        std::filesystem::remove(ini());
        if (file) {
            writeConfig(*file);
        }
        EXPECT_EQ(readPassesPerSecond(places()), rate);
    }
}

TEST_F(SaveSettingsTest, TheScreenCastTokenReadsOnlyAsThePortalCouldHaveGivenIt) {
    const std::string uuid = "3f2b1c4e-8a9d-4e7f-b6c5-1d2e3f4a5b6c";
    // The token is trimmed and may contain = / + _ - . signs. It is read as empty when it holds a
    // space or non-ASCII text, runs past kMostScreenCastTokenBytes, or sits outside [Record].
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, ""},
        {"[Record]\nScreenCastToken=" + uuid + "\n", uuid},
        {"[record]\nscreencasttoken = " + uuid + " \n", uuid},
        {"[Record]\nScreenCastToken=abc=/+_-.\n", "abc=/+_-."},
        {"[Save]\nScreenCastToken=" + uuid + "\n", ""},
        {"[Record]\nScreenCastToken=two words\n", ""},
        {"[Record]\nScreenCastToken=令牌\n", ""},
        {"[Record]\nScreenCastToken=" + std::string(kMostScreenCastTokenBytes, 'a') + "\n",
         std::string(kMostScreenCastTokenBytes, 'a')},
        {"[Record]\nScreenCastToken=" + std::string(kMostScreenCastTokenBytes + 1, 'a') + "\n", ""},
    };
    for (const auto& [file, token] : cases) {
        SCOPED_TRACE(file.value_or("no file"));
        std::filesystem::remove(ini());
        if (file) {
            writeConfig(*file);
        }
        EXPECT_EQ(readScreenCastToken(places()), token);
    }
}

TEST_F(SaveSettingsTest, EachNewScreenCastTokenReplacesTheLastBesideTheRecordingRate) {
    writeConfig("[Record]\nPassesPerSecond=60\n");
    // Two writes leave one ScreenCastToken line, placed after the rate in [Record] and holding the
    // second value.
    ASSERT_TRUE(writeScreenCastToken(places(), "first-token"));
    ASSERT_TRUE(writeScreenCastToken(places(), "second-token"));
    EXPECT_EQ(readConfig(), "[Record]\nPassesPerSecond=60\nScreenCastToken=second-token\n");
    EXPECT_EQ(readScreenCastToken(places()), "second-token");

    // One that would not read back the same is refused and the kept one stays.
    for (const std::string& bad :
         {std::string("line\nbreak"), std::string("a b"), std::string(kMostScreenCastTokenBytes + 1, 'x')}) {
        EXPECT_FALSE(writeScreenCastToken(places(), bad));
    }
    EXPECT_EQ(readScreenCastToken(places()), "second-token");

    // The desktop revoked it, or gave none back: nothing is kept.
    ASSERT_TRUE(writeScreenCastToken(places(), ""));
    EXPECT_EQ(readScreenCastToken(places()), "");
    EXPECT_EQ(readPassesPerSecond(places()), 60);
}

TEST(TimeStamp, HoldsDateAndTimeToTheSecondWithoutUnsafeCharacters) {
    // The stamp is year, month, day, hour, minute and second in fixed widths, joined by dashes and
    // one underscore, with no colons or slashes.
    const std::string stamp = timeStampText();
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})"))) << stamp;
}

}  // namespace
}  // namespace pixvane

namespace pixvane {
namespace {

// An installed program: config.ini under the user's config folder, the
// default folder in the pictures folder, and a relative "Path" beside it.
TEST_F(SaveSettingsTest, InTheUsersOwnFoldersTheSettingsFollowThePlaces) {
    // The checks show the four arguments as program directory, config folder, pictures folder and
    // recordings base. config.ini goes into a pixvane folder inside the config folder, without a
    // doubled slash. Screenshots go in the pictures folder and recordings in the last folder
    // given.
    const ProgramPlaces places = userPlaces("/usr/bin", dir() + "/config/", dir() + "/Bilder", "/home/u/");
    EXPECT_EQ(places.programDir, "/usr/bin");
    EXPECT_EQ(configFilePath(places), dir() + "/config/pixvane/config.ini");
    EXPECT_EQ(places.screenshots, dir() + "/Bilder/截屏文件");
    EXPECT_EQ(places.recordings, "/home/u/录象文件");
    EXPECT_EQ(defaultScreenshotFolder(places), dir() + "/Bilder/截屏文件/");

    // The pixvane config folder is made before writing, and the check after the write shows that
    // the fixture's config.ini beside the program stays absent.
    fs::create_directories(dir() + "/config/pixvane");
    ASSERT_TRUE(writeSaveOptions(places, true, "", true));
    EXPECT_FALSE(fs::exists(ini())) << "written beside the program";
    EXPECT_EQ(readAutoSavePlan(places).folder, dir() + "/Bilder/截屏文件/");
    // Here a relative Path resolves against the pictures folder rather than the program directory,
    // and an empty one gives the default folder inside the pictures folder.
    ASSERT_TRUE(writeSaveOptions(places, true, "Spiele", false));
    EXPECT_EQ(readAutoSavePlan(places).folder, dir() + "/Bilder/Spiele/");
    ASSERT_TRUE(writeSaveOptions(places, false, "", false));
    EXPECT_EQ(readSaveOptions(places).folder, dir() + "/Bilder/截屏文件/");
}

}  // namespace
}  // namespace pixvane
