#include "settings/config/recording_settings.h"

#include "settings/config/ini_file.h"
#include "settings/config/save_settings.h"

namespace pixvane {

int readPassesPerSecond(const ProgramPlaces& places) {
    const std::string value = readIniValue(configFilePath(places), "Record", "PassesPerSecond");
    if (value == "30") {
        return 30;
    }
    if (value == "60") {
        return 60;
    }
    return kDefaultPassesPerSecond;
}

}  // namespace pixvane
