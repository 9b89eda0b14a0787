/*
 * Maps the ten picture formats to their extensions and save-dialog labels, and back again.
 * extensionOf takes the text after the last dot of a path's final component. formatForExtension
 * lowercases that text and walks the table in order, matching either the main extension or one of
 * the space-separated alternatives.
 */
#include "files/format_table.h"

#include <algorithm>
#include <cctype>

namespace pixvane {

const std::array<FormatEntry, 10>& formatTable() {
    // Built once on the first call and shared by every later call.
    static const std::array<FormatEntry, 10> table = {{
        {PictureFormat::Bmp, "bmp", "BMP文件(*.bmp)", "dib"},
        {PictureFormat::Jpeg, "jpg", "JPEG文件(*.jpg)", "jpeg jpe"},
        {PictureFormat::Tiff, "tiff", "TIFF文件(*.tiff)", "tif"},
        {PictureFormat::Png, "png", "PNG文件(*.png)"},
        {PictureFormat::Ppm, "ppm", "PPM文件(*.ppm)"},
        {PictureFormat::Pgm, "pgm", "PGM文件(*.pgm)"},
        {PictureFormat::Pbm, "pbm", "PBM文件(*.pbm)"},
        {PictureFormat::Pcx, "pcx", "PCX文件(*.pcx)"},
        {PictureFormat::Pics, "pics", "PICS文件(*.pcis)", "pict pct"},
        {PictureFormat::Sgi, "sgi", "SGI文件(*.sgi)", "rgb bw"},
    }};
    return table;
}

std::string extensionOf(std::string_view path) {
    // Only '/' separates folders: for "a.d/b.tar.gz" the name is "b.tar.gz" and the result is
    // "gz", and for "a.d/readme" it is empty.
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

namespace {

// Splits `words` at single spaces and compares each piece: for "jpeg jpe" and the word "jpe", the
// piece "jpeg" fails and then "jpe" matches.
bool isOneOf(std::string_view word, std::string_view words) {
    while (!words.empty()) {
        const auto space = words.find(' ');
        if (words.substr(0, space) == word) {
            return true;
        }
        // After the last piece, find returns npos, so `words` becomes empty and the loop stops.
        words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    }
    return false;
}

}  // namespace

bool formatForExtension(std::string_view extension, PictureFormat& format) {
    std::string lower(extension);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The first entry that matches, in table order, decides the format.
    for (const FormatEntry& entry : formatTable()) {
        if (lower == entry.extension || isOneOf(lower, entry.otherExtensions)) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

}  // namespace pixvane
