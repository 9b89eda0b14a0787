#include "settings/config/recording_settings.h"

#include "settings/config/ini_file.h"
#include "settings/config/save_settings.h"

#include <algorithm>

namespace pixvane {

namespace {

constexpr const char* kSection = "Record";
constexpr const char* kToken = "ScreenCastToken";

// Portals make their tokens of letters, digits and a few marks; anything
// else came from a hand edit or a damaged file, and a portal handed it would
// refuse the whole request.
bool isTokenText(const std::string& text) {
    return text.size() <= kMostScreenCastTokenBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

}  // namespace

int readPassesPerSecond(const ProgramPlaces& places) {
    const std::string value = readIniValue(configFilePath(places), kSection, "PassesPerSecond");
    if (value == "30") {
        return 30;
    }
    if (value == "60") {
        return 60;
    }
    return kDefaultPassesPerSecond;
}

std::string readScreenCastToken(const ProgramPlaces& places) {
    std::string token = readIniValue(configFilePath(places), kSection, kToken);
    return isTokenText(token) ? token : std::string();
}

bool writeScreenCastToken(const ProgramPlaces& places, const std::string& token) {
    return isTokenText(token) && writeIniValue(configFilePath(places), kSection, kToken, token);
}

}  // namespace pixvane
