/*
 * Reads and writes the advanced page's settings in config.ini section "Advanced". Each reader
 * fetches its single key and trims the blanks around it. The flags are on only for the exact text
 * "1". The delay must be an integer filling the whole text and is clamped to 0..10. The writer
 * gathers the values it is given into one writeIniValues call.
 */
#include "settings/config/capture_settings.h"

#include "settings/config/ini_file.h"
#include "settings/config/save_settings.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace pixvane {

namespace {

constexpr const char* kSection = "Advanced";
constexpr const char* kCopy = "CopyToClipboard";
constexpr const char* kDelay = "CaptureDelay";
constexpr const char* kAnnotate = "AnnotateAfterRegion";

// The file is read again on each call, so each setting read is a separate read of config.ini.
std::string value(const ProgramPlaces& places, const char* key) {
    std::string text = readIniValue(configFilePath(places), kSection, key);
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

}  // namespace

// Any other text, such as "true" or "yes", reads as off.
bool readCopyToClipboard(const ProgramPlaces& places) { return value(places, kCopy) == "1"; }

bool readAnnotateAfterRegion(const ProgramPlaces& places) { return value(places, kAnnotate) == "1"; }

int readCaptureDelaySeconds(const ProgramPlaces& places) {
    const std::string text = value(places, kDelay);
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // For example, "5s" or an empty value gives 0, "-3" is clamped to 0, and "30" to 10.
    if (error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return std::clamp(seconds, 0, kMaxCaptureDelaySeconds);
}

bool writeCaptureSettings(const ProgramPlaces& places, std::optional<bool> copyToClipboard,
                          std::optional<int> delaySeconds, std::optional<bool> annotateAfterRegion) {
    std::vector<std::pair<std::string, std::string>> values;
    if (copyToClipboard) {
        values.emplace_back(kCopy, *copyToClipboard ? "1" : "0");
    }
    if (delaySeconds) {
        // Clamped on the way out as well, so 15 is stored as "10".
        values.emplace_back(kDelay, std::to_string(std::clamp(*delaySeconds, 0, kMaxCaptureDelaySeconds)));
    }
    if (annotateAfterRegion) {
        values.emplace_back(kAnnotate, *annotateAfterRegion ? "1" : "0");
    }
    // With no value given it returns true without writing.
    return values.empty() || writeIniValues(configFilePath(places), kSection, values);
}

}  // namespace pixvane
