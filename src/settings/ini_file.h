#pragma once

#include <string>

namespace pixvane {

// A small INI reader and writer with the behaviour every caller relies on: a
// missing file, section or key reads as the empty text; section and key names
// match regardless of letter case; blanks around names and values are
// dropped; lines starting with ';' or '#' are comments. Texts are UTF-8.

std::string readIniValue(const std::string& path, const std::string& section, const std::string& key);

// Sets one key, creating the file and the section when missing and keeping
// every other line as it was. New keys go at the end of their section, so keys
// written one after another keep that order. Returns false when the file could
// not be written.
bool writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value);

// Lower-cases ASCII letters only; other bytes (Chinese in UTF-8) stay as they are.
std::string asciiLower(std::string text);

}  // namespace pixvane
