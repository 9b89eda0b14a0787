#include "settings/config/ini_file.h"

#include "common/regular_file.h"
#include "common/whole_file.h"
#include "settings/config/text_encoding.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace pixvane {

namespace {

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool sameName(const std::string& a, const std::string& b) {
    return asciiLower(trim(a)) == asciiLower(trim(b));
}

// The bytes of a regular file; a missing, unreadable or irregular file gives
// none (a FIFO put in the file's place must not hang us until someone writes
// to it).
std::string readRegularText(const std::string& path) {
    LargeBytes bytes;
    if (readRegularFile(path, std::numeric_limits<std::uint64_t>::max(), bytes).problem !=
        RegularFileProblem::None) {
        return {};
    }
    return std::string(bytes.begin(), bytes.end());
}

// A missing or unreadable file has no lines. The lines are UTF-8 whatever
// the file's encoding was.
std::vector<std::string> readLines(const std::string& path) {
    const std::string text = configTextToUtf8(readRegularText(path));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Writes beside the file under a fresh name and renames over it, so a reader
// sees the old file or the new one, never half of one, and two writers (or a
// leftover from a crash) never meet on one temporary name. An existing file
// keeps its permissions.
bool replaceFile(const std::string& path, const std::string& text) {
    return replaceFileWhole(path, std::as_bytes(std::span(text.data(), text.size())),
                            ReplacedMode::KeepExisting) == 0;
}

// "[name]" gives name; anything else gives false.
bool sectionName(const std::string& line, std::string& name) {
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[') {
        return false;
    }
    const auto close = t.find(']');
    if (close == std::string::npos) {
        return false;
    }
    name = t.substr(1, close - 1);
    return true;
}

bool keyLine(const std::string& line, std::string& key, std::string& value) {
    const std::string t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') {
        return false;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

}  // namespace

std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string readIniValue(const std::string& path, const std::string& section, const std::string& key) {
    const std::vector<std::string> lines = readLines(path);
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string name;
        if (sectionName(line, name)) {
            inSection = sameName(name, section);
            continue;
        }
        std::string k;
        std::string v;
        if (inSection && keyLine(line, k, v) && sameName(k, key)) {
            return v;
        }
    }
    return {};
}

namespace {

// Sets `key` in `section` of `lines`, as writeIniValue describes.
void setKey(std::vector<std::string>& lines, const std::string& section, const std::string& key,
            const std::string& value) {
    const std::string newLine = key + "=" + value;
    bool inSection = false;
    bool sectionFound = false;
    std::size_t insertAt = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (sectionName(lines[i], name)) {
            if (inSection) {
                break;  // end of our section without the key
            }
            inSection = sameName(name, section);
            if (inSection) {
                sectionFound = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        std::string k;
        std::string v;
        if (keyLine(lines[i], k, v) && sameName(k, key)) {
            lines[i] = newLine;
            return;
        }
        if (!trim(lines[i]).empty()) {
            insertAt = i + 1;
        }
    }
    if (sectionFound) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
    } else {
        lines.push_back("[" + section + "]");
        lines.push_back(newLine);
    }
}

}  // namespace

bool writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value) {
    return writeIniValues(path, section, {{key, value}});
}

bool writeIniValues(const std::string& path, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> lines = readLines(path);
    for (const auto& [key, value] : values) {
        setKey(lines, section, key, value);
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return replaceFile(path, text);
}

}  // namespace pixvane
