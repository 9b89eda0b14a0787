#pragma once

#include "common/program_places.h"

#include <string>

namespace pixvane {

// The automatic-saving settings kept in config.ini,
// section "Save": "Method" ("auto" or empty), "Path" (folder) and "Mode"
// ("bmp" or "jpg"). They are read at the moment they are needed and never
// kept in memory, so a change takes effect at the very next capture.

// The "截屏文件" folder, ending with "/".
std::string defaultScreenshotFolder(const ProgramPlaces& places);

enum class AutoSaveFormat { Jpeg, Bmp };

// What capture completion takes from the settings.
struct AutoSavePlan {
    bool automatic = false;
    std::string folder;  // absolute unless the places are not; ends with "/"
    AutoSaveFormat format = AutoSaveFormat::Jpeg;

    // folder + stamp + ".jpg" or ".bmp"; the second and later captures of
    // one second (`copy` 2, 3, …) get "_2", "_3", … after the stamp.
    std::string fileName(const std::string& stamp, int copy = 1) const;
};

// Reads "Method"; only in automatic mode also "Path" and "Mode". An empty
// "Path" means the default folder and always JPEG; a relative one is taken
// from the folder that holds the default one (the program's, when portable).
AutoSavePlan readAutoSavePlan(const ProgramPlaces& places);

// What the options dialog shows when it opens.
struct SaveOptions {
    bool automatic = false;
    std::string folder;
    bool bmp = false;
};
SaveOptions readSaveOptions(const ProgramPlaces& places);

// The options dialog's Save: writes "Method", "Path" and "Mode", all three, in
// this order. In manual mode the folder and format are reset to the default
// folder and "jpg". Returns false when the file could not be written.
bool writeSaveOptions(const ProgramPlaces& places, bool automatic, const std::string& folderBox, bool bmp);

// Local date and time to the second as a name part that every file system
// takes: "2026-12-13_01-02-03".
std::string timeStampText();

}  // namespace pixvane
