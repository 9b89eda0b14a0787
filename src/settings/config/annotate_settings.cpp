#include "settings/config/annotate_settings.h"

#include "settings/config/ini_file.h"
#include "settings/config/save_settings.h"

#include <charconv>
#include <utility>
#include <vector>

namespace pixvane {

namespace {

constexpr const char* kSection = "Annotate";
constexpr const char* kTool = "Tool";
constexpr const char* kColour = "Colour";
constexpr const char* kWidth = "Width";

std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

bool isColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

AnnotateChoices readAnnotateChoices(const ProgramPlaces& places) {
    const std::string path = configFilePath(places);
    AnnotateChoices choices;
    choices.tool = asciiLower(trimmed(readIniValue(path, kSection, kTool)));
    const std::string colour = asciiLower(trimmed(readIniValue(path, kSection, kColour)));
    if (isColour(colour)) {
        choices.colour = colour;
    }
    const std::string width = trimmed(readIniValue(path, kSection, kWidth));
    int value = 0;
    const auto [end, error] = std::from_chars(width.data(), width.data() + width.size(), value);
    if (error == std::errc() && end == width.data() + width.size() && value >= 1 &&
        value <= kMostAnnotateWidth) {
        choices.width = value;
    }
    return choices;
}

bool writeAnnotateChoices(const ProgramPlaces& places, const AnnotateChoices& before,
                          const AnnotateChoices& now) {
    std::vector<std::pair<std::string, std::string>> values;
    if (now.tool != before.tool && !now.tool.empty()) {
        values.emplace_back(kTool, now.tool);
    }
    if (now.colour != before.colour && isColour(now.colour)) {
        values.emplace_back(kColour, now.colour);
    }
    if (now.width != before.width && now.width >= 1 && now.width <= kMostAnnotateWidth) {
        values.emplace_back(kWidth, std::to_string(now.width));
    }
    return values.empty() || writeIniValues(configFilePath(places), kSection, values);
}

}  // namespace pixvane
