#pragma once

#include <string>

namespace pixvane {

// The automatic-saving settings kept in config.ini in the program directory,
// section "Save": "Method" ("auto" or empty), "Path" (folder) and "Mode"
// ("bmp" or "jpg"). They are read at the moment they are needed and never
// kept in memory, so a change takes effect at the very next capture.

inline constexpr const char* kScreenshotFolderName = "截屏文件";
inline constexpr const char* kRecordingFolderName = "录象文件";

std::string configFilePath(const std::string& programDir);
// program directory + "/截屏文件/"
std::string defaultScreenshotFolder(const std::string& programDir);

enum class AutoSaveFormat { Jpeg, Bmp };

// What capture completion takes from the settings.
struct AutoSavePlan {
    bool automatic = false;
    std::string folder;  // absolute unless programDir is not; ends with "/"
    AutoSaveFormat format = AutoSaveFormat::Jpeg;

    // folder + stamp + ".jpg" or ".bmp"
    std::string fileName(const std::string& stamp) const;
};

// Reads "Method"; only in automatic mode also "Path" and "Mode". An empty
// "Path" means the default folder and always JPEG; a relative one is taken
// from the program directory.
AutoSavePlan readAutoSavePlan(const std::string& programDir);

// What the options dialog shows when it opens.
struct SaveOptions {
    bool automatic = false;
    std::string folder;
    bool bmp = false;
};
SaveOptions readSaveOptions(const std::string& programDir);

// The options dialog's Save: writes "Method", "Path" and "Mode", all three, in
// this order. In manual mode the folder and format are reset to the default
// folder and "jpg". Returns false when the file could not be written.
bool writeSaveOptions(const std::string& programDir, bool automatic, const std::string& folderBox, bool bmp);

// Local date and time to the second as a name part that every file system
// takes: "2026-12-13_01-02-03".
std::string timeStampText();

}  // namespace pixvane
