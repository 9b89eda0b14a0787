/*
 * Reads and writes the automatic-saving choices in section "Save" of the config file, and builds
 * capture file names from them. readAutoSavePlan resolves the stored folder into one that capture
 * completion can use, placing relative folders beside the default folder. readSaveOptions hands
 * back the folder text as stored, for the dialog to show. writeSaveOptions writes all three keys
 * in one replacement, and timeStampText gives the name part that AutoSavePlan::fileName joins to
 * the folder.
 */
#include "settings/config/save_settings.h"

#include "settings/config/ini_file.h"

#include <ctime>

namespace pixvane {

namespace {
constexpr const char* kSection = "Save";

// An empty folder becomes "/"; one already ending with '/' is left as it is, so the separator is
// never doubled here.
std::string withTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// A folder typed as "shots" or "../pics" means one beside the default folder:
// the folder Pixvane happens to be started from depends on how it was
// launched and is nobody's choice.
std::string besideDefaultFolder(const ProgramPlaces& places, const std::string& folder) {
    // Needs a non-empty folder; readAutoSavePlan calls this only after ruling out an empty "Path".
    if (folder.front() == '/') {
        return folder;
    }
    // Takes the parent of the default folder: with screenshots "/data/shots" and folder "pics" the
    // result is "/data/pics"; a default folder with no '/' gives "./pics".
    const std::string::size_type slash = places.screenshots.rfind('/');
    return (slash == std::string::npos ? std::string(".") : places.screenshots.substr(0, slash)) + "/" +
           folder;
}
}  // namespace

std::string defaultScreenshotFolder(const ProgramPlaces& places) {
    return withTrailingSeparator(places.screenshots);
}

// With folder "/s/", stamp "S" and BMP, copy 1 gives "/s/S.bmp" and copy 2 gives "/s/S_2.bmp"; a
// copy of 1 or less never gets a suffix.
std::string AutoSavePlan::fileName(const std::string& stamp, int copy) const {
    return folder + stamp + (copy > 1 ? "_" + std::to_string(copy) : std::string()) +
           (format == AutoSaveFormat::Bmp ? ".bmp" : ".jpg");
}

AutoSavePlan readAutoSavePlan(const ProgramPlaces& places) {
    const std::string ini = configFilePath(places);
    AutoSavePlan plan;
    // Method is trimmed by the reader and compared without letter case, so " Auto " counts;
    // anything else, including no value, means manual saving and leaves folder empty.
    plan.automatic = asciiLower(readIniValue(ini, kSection, "Method")) == "auto";
    if (!plan.automatic) {
        return plan;
    }
    const std::string path = readIniValue(ini, kSection, "Path");
    const std::string mode = readIniValue(ini, kSection, "Mode");
    // An empty Path ignores Mode entirely, so the result is JPEG even when Mode says bmp.
    if (path.empty()) {
        plan.folder = defaultScreenshotFolder(places);
        plan.format = AutoSaveFormat::Jpeg;
        return plan;
    }
    plan.folder = withTrailingSeparator(besideDefaultFolder(places, path));
    plan.format = asciiLower(mode) == "bmp" ? AutoSaveFormat::Bmp : AutoSaveFormat::Jpeg;
    return plan;
}

SaveOptions readSaveOptions(const ProgramPlaces& places) {
    const std::string ini = configFilePath(places);
    SaveOptions options;
    // Unlike readAutoSavePlan, the folder starts as the default, and a stored Path replaces it
    // unresolved, so the dialog shows what was typed, relative or not.
    options.automatic = asciiLower(readIniValue(ini, kSection, "Method")) == "auto";
    options.folder = defaultScreenshotFolder(places);
    if (!options.automatic) {
        return options;
    }
    const std::string path = readIniValue(ini, kSection, "Path");
    if (!path.empty()) {
        options.folder = path;
    }
    // Any Mode but "bmp" in any letter case shows as JPEG, as does every manual setting.
    options.bmp = asciiLower(readIniValue(ini, kSection, "Mode")) == "bmp";
    return options;
}

bool writeSaveOptions(const ProgramPlaces& places, bool automatic, const std::string& folderBox, bool bmp) {
    // In manual mode Method is written as the empty text, which reads back as manual, and whatever
    // folderBox or bmp held is discarded.
    return writeIniValues(configFilePath(places), kSection,
                          {{"Method", automatic ? "auto" : ""},
                           {"Path", automatic ? folderBox : defaultScreenshotFolder(places)},
                           {"Mode", automatic && bmp ? "bmp" : "jpg"}});
}

std::string timeStampText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // The 19-character result fits the 32-byte buffer with room for the terminating zero.
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

}  // namespace pixvane
