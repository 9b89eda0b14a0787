#pragma once

// Where Pixvane keeps its files. A program copied anywhere keeps them beside
// itself (config.ini and the two working folders), so it can be carried
// around. An installed program cannot write its own folder (/usr/bin); its
// files then go where the desktop keeps a user's settings, pictures and
// videos.

#include <string>

namespace pixvane {

inline constexpr const char* kScreenshotFolderName = "截屏文件";
inline constexpr const char* kRecordingFolderName = "录象文件";

struct ProgramPlaces {
    std::string programDir;   // the executable's folder: the player is beside it
    std::string configDir;    // holds config.ini
    std::string screenshots;  // the "截屏文件" folder
    std::string recordings;   // the "录象文件" folder
    // Folders are absolute (when the inputs are) and end without a separator.
};

// Everything beside the program.
ProgramPlaces placesBesideProgram(const std::string& programDir);

// config.ini in `configHome`/pixvane, the working folders in the user's
// pictures and videos folders.
ProgramPlaces userPlaces(const std::string& programDir, const std::string& configHome,
                         const std::string& picturesDir, const std::string& videosDir);

std::string configFilePath(const ProgramPlaces& places);

}  // namespace pixvane
