#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pixvane {

enum class PictureFormat { Bmp, Jpeg, Tiff, Png, Ppm, Pgm, Pbm, Pcx, Pics, Sgi };

struct FormatEntry {
    PictureFormat format;
    const char* extension;  // lower case, without the dot
    const char* label;      // the save dialog's entry
    // Other extensions people give files of this format, separated by
    // spaces: a name ending in one of them is saved in this format too.
    std::string_view otherExtensions;
};

// The ten formats in the order the save dialog lists them.
const std::array<FormatEntry, 10>& formatTable();

// The text after the last "." of the file name (not of a folder above it);
// empty when the name has none.
std::string extensionOf(std::string_view path);

// The format an extension names, in any letter case. False when none does.
bool formatForExtension(std::string_view extension, PictureFormat& format);

}  // namespace pixvane
