#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pixvane {

// A small INI reader and writer with the behaviour every caller relies on: a
// missing file, section or key reads as the empty text; section and key names
// match regardless of letter case; blanks around names and values are
// dropped; lines starting with ';' or '#' are comments. A file that is not a
// regular file (a FIFO, a folder) reads as missing; a link to one is followed.
// Texts passed in and out are UTF-8; a file in the historic GBK encoding is
// read as well (see text_encoding.h).

std::string readIniValue(const std::string& path, const std::string& section, const std::string& key);

// Sets one key, creating the file and the section when missing and keeping
// every other line as it was; the whole file is written as UTF-8 (a GBK file
// is converted) and replaced in one step, keeping its permissions. New keys
// go at the end of their section, so keys written one after another keep that
// order. Returns false when the file could not be written.
bool writeIniValue(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value);

// Sets several keys of one section in the same way, in one replacement of
// the file: all of them are written or none.
bool writeIniValues(const std::string& path, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values);

// Lower-cases ASCII letters only; other bytes (Chinese in UTF-8) stay as they are.
std::string asciiLower(std::string text);

}  // namespace pixvane
