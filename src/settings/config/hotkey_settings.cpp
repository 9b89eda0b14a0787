/*
 * Turns the hotkey page's choices into text in section "Hotkey" of the config file, and turns that
 * text back into choices. hotkeyText and parseHotkey convert a HotkeyChoice to and from text such
 * as "Ctrl+F9". readHotkeys falls back to each kHotkeys default whenever parsing fails, so a
 * damaged value never leaves an operation without a key. writeHotkeyPage gathers every changed
 * value into one writeIniValues call. Flag values are compared only after trimming blanks.
 */
#include "settings/config/hotkey_settings.h"

#include "settings/config/ini_file.h"
#include "settings/config/save_settings.h"

#include <utility>
#include <vector>

namespace pixvane {

namespace {

constexpr const char* kSection = "Hotkey";
constexpr const char* kShowCaptureWindow = "ShowCaptureWindow";
constexpr const char* kDesktopKeysTold = "DesktopKeysTold";

// Drops spaces and tabs at both ends, so the parts of "Ctrl + F9" compare as bare words.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

// Modifiers always come out in the order Shift, Ctrl, Alt, whatever order they were parsed in:
// {functionKey 9, shift, control} gives "Shift+Ctrl+F9", and a choice with no modifier gives just
// "F9".
std::string hotkeyText(const HotkeyChoice& choice) {
    std::string text;
    if (choice.shift) {
        text += "Shift+";
    }
    if (choice.control) {
        text += "Ctrl+";
    }
    if (choice.alt) {
        text += "Alt+";
    }
    return text + "F" + std::to_string(choice.functionKey);
}

// Splits at each '+' and classifies every trimmed, lower-cased part; the loop ends after the part
// with no '+' behind it. Modifiers may repeat or come in any order, so "ctrl + shift+f9" parses.
// "F9+Ctrl", "F9+" and "Ctrl++F9" do not, and an empty text fails because its single part is
// empty.
std::optional<HotkeyChoice> parseHotkey(std::string_view text) {
    HotkeyChoice choice;
    bool haveKey = false;
    while (true) {
        const std::size_t plus = text.find('+');
        const std::string part = asciiLower(std::string(trimmed(text.substr(0, plus))));
        // Checked before the part is examined, so any part after the key, even an empty one,
        // rejects the text.
        if (haveKey) {
            return std::nullopt;  // the key must come last
        }
        if (part == "shift") {
            choice.shift = true;
        } else if (part == "ctrl" || part == "control") {
            choice.control = true;
        } else if (part == "alt") {
            choice.alt = true;
        } else if (part.size() >= 2 && part.size() <= 3 && part[0] == 'f' &&
                   part.find_first_not_of("0123456789", 1) == std::string::npos) {
            // The size check allows one or two digits, which keeps std::stoi far from overflow; a
            // leading zero is accepted, so "F09" reads as 9, while "F0" and "F13" fail the range
            // check.
            choice.functionKey = std::stoi(part.substr(1));
            if (choice.functionKey < 1 || choice.functionKey > 12) {
                return std::nullopt;
            }
            haveKey = true;
        } else {
            return std::nullopt;
        }
        if (plus == std::string_view::npos) {
            break;
        }
        text.remove_prefix(plus + 1);
    }
    // Text made only of modifiers, such as "Shift+Ctrl", names no key and is refused.
    if (!haveKey) {
        return std::nullopt;
    }
    return choice;
}

std::string_view hotkeySettingName(HotkeyAction action) {
    switch (action) {
        case HotkeyAction::FullScreen:
            return "FullScreen";
        case HotkeyAction::Window:
            return "Window";
        case HotkeyAction::Region:
            return "Region";
        case HotkeyAction::StopRecording:
            return "StopRecording";
    }
    return {};
}

std::array<HotkeyChoice, kHotkeys.size()> readHotkeys(const ProgramPlaces& places) {
    const std::string ini = configFilePath(places);
    std::array<HotkeyChoice, kHotkeys.size()> keys{};
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        const std::string stored =
            readIniValue(ini, kSection, std::string(hotkeySettingName(kHotkeys[i].action)));
        // An absent value reads as empty text, which parseHotkey refuses, so the default is used
        // both for a missing key and for an unreadable one.
        keys[i] = parseHotkey(stored).value_or(kHotkeys[i].defaultKey);
    }
    return keys;
}

std::optional<bool> readShowCaptureWindow(const ProgramPlaces& places) {
    const std::string stored =
        std::string(trimmed(readIniValue(configFilePath(places), kSection, kShowCaptureWindow)));
    // Only exactly "1" or "0" counts; "yes", "2" or an empty value leave the choice unstored,
    // which showsCaptureWindow turns into off.
    if (stored == "1") {
        return true;
    }
    if (stored == "0") {
        return false;
    }
    return std::nullopt;
}

bool showsCaptureWindow(const ProgramPlaces& places) { return readShowCaptureWindow(places).value_or(false); }

bool HotkeyPageChanges::empty() const {
    for (const auto& key : keys) {
        if (key) {
            return false;
        }
    }
    // Any set key or a given flag makes the changes non-empty.
    return !showCaptureWindow.has_value();
}

bool writeHotkeyPage(const ProgramPlaces& places, const HotkeyPageChanges& changes) {
    std::vector<std::pair<std::string, std::string>> values;
    // Keys go in kHotkeys order, then the flag, so a section created by this call lists them in
    // that order.
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        if (changes.keys[i]) {
            values.emplace_back(std::string(hotkeySettingName(kHotkeys[i].action)),
                                hotkeyText(*changes.keys[i]));
        }
    }
    if (changes.showCaptureWindow) {
        values.emplace_back(kShowCaptureWindow, *changes.showCaptureWindow ? "1" : "0");
    }
    // With nothing changed, the file is not touched at all and the call reports success.
    return values.empty() || writeIniValues(configFilePath(places), kSection, values);
}

bool toldAboutDesktopKeys(const ProgramPlaces& places) {
    // Anything other than "1", including no value, means the user has not been told yet.
    return trimmed(readIniValue(configFilePath(places), kSection, kDesktopKeysTold)) == "1";
}

bool rememberToldAboutDesktopKeys(const ProgramPlaces& places) {
    return writeIniValue(configFilePath(places), kSection, kDesktopKeysTold, "1");
}

}  // namespace pixvane
