/*
 * Chooses where the program's files go: beside the executable, or spread over the given
 * configuration, pictures and videos folders; every path is joined by inside(), and configFilePath
 * names config.ini in the chosen configuration folder.
 */
#include "common/program_places.h"

namespace pixvane {

namespace {

// Trailing slashes go before joining, and the root keeps its own: "/data//" gives "/data/name",
// "/" gives "/name".
std::string inside(std::string folder, const char* name) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder == "/" ? folder + name : folder + "/" + name;
}

}  // namespace

ProgramPlaces placesBesideProgram(const std::string& programDir) {
    return {programDir, programDir, inside(programDir, kScreenshotFolderName),
            inside(programDir, kRecordingFolderName)};
}

ProgramPlaces userPlaces(const std::string& programDir, const std::string& configHome,
                         const std::string& picturesDir, const std::string& videosDir) {
    return {programDir, inside(configHome, "pixvane"), inside(picturesDir, kScreenshotFolderName),
            inside(videosDir, kRecordingFolderName)};
}

std::string configFilePath(const ProgramPlaces& places) { return inside(places.configDir, "config.ini"); }

}  // namespace pixvane
