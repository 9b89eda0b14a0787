/*
 * Reads and writes the annotation editor's choices in config.ini section "Annotate".
 * readAnnotateChoices reads the shared Tool, Colour and Width keys and, for each requested tool
 * name, the keys built from that name; each value is trimmed, and a colour that fails the pattern
 * or a number out of range is read as empty or 0. writeAnnotateChoices compares `now` with
 * `before` and collects only changed, valid values into one writeIniValues call. A tool with
 * nothing readable stays out of the map, so at write time it matches an all-default ToolChoice.
 */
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

// For empty or all-blank text the first erase clears everything; npos + 1 then wraps to 0, so the
// second erase leaves it empty.
std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

// Only lower-case hex digits pass, so callers lower the text first: "#A0B0C0" fails here but
// passes once it is "#a0b0c0".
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

// 0 stands for "not set or unreadable", and every caller's `least` is at least 1. For example,
// "12px" stops before the end, and "65" is over 64 for a width; both return 0.
int readNumber(const std::string& text, int least, int most) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= least && value <= most ? value
                                                                                                       : 0;
}

// "arrow" -> "Arrow": the keys' own spelling.
std::string keyPrefix(const std::string& toolName) {
    std::string prefix = toolName;
    if (!prefix.empty() && prefix[0] >= 'a' && prefix[0] <= 'z') {
        prefix[0] = static_cast<char>(prefix[0] - 'a' + 'A');
    }
    return prefix;
}

// The text tool's width is its size, in a range of its own.
bool isSized(const std::string& toolName) { return toolName == "text"; }

// "text" gives "TextSize" and "arrow" gives "ArrowWidth".
std::string widthKey(const std::string& toolName) {
    return keyPrefix(toolName) + (isSized(toolName) ? "Size" : kWidth);
}

bool widthFits(const std::string& toolName, int width) {
    return isSized(toolName) ? width >= kLeastTextSize && width <= kMostTextSize
                             : width >= 1 && width <= kMostAnnotateWidth;
}

}  // namespace

AnnotateChoices readAnnotateChoices(const ProgramPlaces& places, const std::vector<std::string>& toolNames) {
    const std::string path = configFilePath(places);
    AnnotateChoices choices;
    // The tool name is not checked against `toolNames`; any trimmed, lowered text is kept.
    choices.tool = asciiLower(trimmed(readIniValue(path, kSection, kTool)));
    const std::string colour = asciiLower(trimmed(readIniValue(path, kSection, kColour)));
    if (isColour(colour)) {
        choices.colour = colour;
    }
    // The shared Width always uses the 1..64 range, even though the text tool's own key allows up
    // to 400.
    choices.width = readNumber(trimmed(readIniValue(path, kSection, kWidth)), 1, kMostAnnotateWidth);
    for (const std::string& name : toolNames) {
        ToolChoice tool;
        const std::string toolColour =
            asciiLower(trimmed(readIniValue(path, kSection, keyPrefix(name) + kColour)));
        if (isColour(toolColour)) {
            tool.colour = toolColour;
        }
        const std::string width = trimmed(readIniValue(path, kSection, widthKey(name)));
        // For example, TextSize=5 reads as 0 and TextSize=200 is kept, while ArrowWidth=200 reads
        // as 0.
        tool.width = isSized(name) ? readNumber(width, kLeastTextSize, kMostTextSize)
                                   : readNumber(width, 1, kMostAnnotateWidth);
        // A tool with neither key readable stays out of the map.
        if (tool != ToolChoice{}) {
            choices.tools[name] = tool;
        }
    }
    return choices;
}

bool writeAnnotateChoices(const ProgramPlaces& places, const AnnotateChoices& before,
                          const AnnotateChoices& now) {
    std::vector<std::pair<std::string, std::string>> values;
    // An empty tool, or an invalid colour or width, is never written, so clearing a value leaves
    // the stored key as it was.
    if (now.tool != before.tool && !now.tool.empty()) {
        values.emplace_back(kTool, now.tool);
    }
    if (now.colour != before.colour && isColour(now.colour)) {
        values.emplace_back(kColour, now.colour);
    }
    if (now.width != before.width && now.width >= 1 && now.width <= kMostAnnotateWidth) {
        values.emplace_back(kWidth, std::to_string(now.width));
    }
    // Only tools in `now` are visited. A name absent from `before` is compared with an empty
    // ToolChoice, so any valid value it holds is written.
    for (const auto& [name, tool] : now.tools) {
        const auto was = before.tools.find(name);
        const ToolChoice old = was != before.tools.end() ? was->second : ToolChoice{};
        if (tool.colour != old.colour && isColour(tool.colour)) {
            values.emplace_back(keyPrefix(name) + kColour, tool.colour);
        }
        if (tool.width != old.width && widthFits(name, tool.width)) {
            values.emplace_back(widthKey(name), std::to_string(tool.width));
        }
    }
    // With nothing changed it returns true without touching the file.
    return values.empty() || writeIniValues(configFilePath(places), kSection, values);
}

}  // namespace pixvane
