/*
 * Reads and writes single values of an INI-style file by loading it as lines. Section and key
 * names match without regard to letter case or surrounding blanks. A write edits the lines in
 * memory and then writes them all back. readIniValue and writeIniValue both start from readLines
 * and share the sectionName and keyLine parsers, so they agree on which line holds a key.
 */
#include "settings/ini_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace pixvane {

namespace {

// Strips '\r' and '\n' as well as spaces and tabs; text made only of blanks gives the empty
// string.
std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Both sides are trimmed and lower-cased, so " Save " and "save" name the same section.
bool sameName(const std::string& a, const std::string& b) {
    return asciiLower(trim(a)) == asciiLower(trim(b));
}

// A missing or unreadable file has no lines.
std::vector<std::string> readLines(const std::string& path) {
    // Binary mode keeps line ends untranslated; getline splits at '\n', a last line without one is
    // still kept, and a final newline adds no empty line.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    if (!in) {
        return lines;
    }
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // A UTF-8 byte-order mark can only sit at the start of the first line; removing it lets a
        // first line "[Save]" be recognised as a section.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        first = false;
        // Drops the '\r' of CRLF line ends; since writes join lines with '\n' only, a file read
        // with CRLF is written back with LF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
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
    // Only the text up to the first ']' counts, so "[Save] ; note" names Save and "[]" names the
    // empty section.
    name = t.substr(1, close - 1);
    return true;
}

bool keyLine(const std::string& line, std::string& key, std::string& value) {
    const std::string t = trim(line);
    // Comment lines never give a key, even when they contain '='.
    if (t.empty() || t.front() == ';' || t.front() == '#') {
        return false;
    }
    // Splitting at the first '=' lets values contain '=': "Path = a=b" gives key "Path" and value
    // "a=b".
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
            // A later header of the same name switches matching back on, so keys in a repeated
            // section are found too; lines before any header belong to no section.
            inSection = sameName(name, section);
            continue;
        }
        std::string k;
        std::string v;
        // The first match wins, and a missing key returns the same empty text as a key with an
        // empty value.
        if (inSection && keyLine(line, k, v) && sameName(k, key)) {
            return v;
        }
    }
    return {};
}

bool writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value) {
    std::vector<std::string> lines = readLines(path);
    // The key and value are written exactly as given, without blanks around '='.
    const std::string newLine = key + "=" + value;

    bool inSection = false;
    bool sectionFound = false;
    // insertAt ends just after the last non-blank line of the section, so trailing blank lines
    // stay after a new key: in "[Save]", "Method=auto", "", "[Hotkey]", a new Path lands at index
    // 2, before the blank line.
    std::size_t insertAt = lines.size();
    bool done = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name;
        if (sectionName(lines[i], name)) {
            if (inSection) {
                // Only the first occurrence of the section is edited; a later section with the
                // same name is never reached.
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
            done = true;
        } else if (!trim(lines[i]).empty()) {
            insertAt = i + 1;
        }
    }
    if (!done) {
        if (sectionFound) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
        } else {
            // With no such section anywhere, the header and key are appended at the end, which
            // also fills a missing or empty file.
            lines.push_back("[" + section + "]");
            lines.push_back(newLine);
        }
    }

    // Every line, the last included, ends with '\n', and a byte-order mark dropped on reading is
    // not written back.
    std::ostringstream text;
    for (const std::string& line : lines) {
        text << line << '\n';
    }
    // Write next to the file and rename, so a failed write never leaves half a file.
    const std::string temporary = path + ".tmp";
    {
        // Truncation reuses any file already named path plus ".tmp"; when it cannot be opened
        // nothing was written, so there is nothing to remove.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out << text.str();
        // Flushing before the check makes a failed write show up here, while the temporary file
        // can still be removed and the original stays untouched.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    // On a failed rename the temporary copy is removed and the original file stays as it was.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace pixvane
