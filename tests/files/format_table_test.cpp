/*
 * Checks the two lookups of the picture-format table. extensionOf returns the text after the last
 * dot of a path's file name, keeping its letter case. formatForExtension maps an extension, in any
 * letter case and including common alternative names, to a PictureFormat, and refuses anything
 * else.
 */
#include "files/format_table.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

TEST(FormatTable, ExtensionIsTheTextAfterTheLastDotOfTheFileName) {
    // A dot in a directory name does not count, a name ending in a dot has no extension, a name
    // that starts with a dot gives the text after it, and a non-ASCII file name works.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/shot.png", "png"},   {"/a/photo.final.png", "png"},
        {"/a/SHOT.PNG", "PNG"},   {"/a.b/shot", ""},
        {"/a/shot.", ""},         {"noext", ""},
        {"/a/.hidden", "hidden"}, {"/a/截图.jpg", "jpg"},
    };
    for (const auto& [path, extension] : cases) {
        EXPECT_EQ(extensionOf(path), extension) << path;
    }
}

TEST(FormatTable, ExtensionsAndTheirUsualAlternativesMatchInAnyLetterCase) {
    const std::pair<const char*, PictureFormat> cases[] = {
        {"bmp", PictureFormat::Bmp},
        {"JPG", PictureFormat::Jpeg},
        {"Tiff", PictureFormat::Tiff},
        {"png", PictureFormat::Png},
        {"ppm", PictureFormat::Ppm},
        {"PGM", PictureFormat::Pgm},
        {"pbm", PictureFormat::Pbm},
        {"pcx", PictureFormat::Pcx},
        {"pics", PictureFormat::Pics},
        {"SGI", PictureFormat::Sgi},
        // The other names people give the same formats.
        {"jpeg", PictureFormat::Jpeg},
        {"JPE", PictureFormat::Jpeg},
        {"tif", PictureFormat::Tiff},
        {"dib", PictureFormat::Bmp},
        {"pict", PictureFormat::Pics},
        {"PCT", PictureFormat::Pics},
        {"rgb", PictureFormat::Sgi},
        {"bw", PictureFormat::Sgi},
    };
    for (const auto& [extension, expected] : cases) {
        PictureFormat format = PictureFormat::Bmp;
        // Success is reported by the return value, and the format is written through the
        // reference.
        ASSERT_TRUE(formatForExtension(extension, format)) << extension;
        EXPECT_EQ(format, expected) << extension;
    }
    PictureFormat format = PictureFormat::Bmp;
    // Matching is of the whole text, with no trimming and no prefixes, so near-misses, spaces and
    // the empty string are all refused.
    for (const char* unknown : {"gif", "", "pcis", "b mp", "jp", "jpegs", "tiff tif", "pict pct", " "}) {
        EXPECT_FALSE(formatForExtension(unknown, format)) << unknown;
    }
}

}  // namespace
}  // namespace pixvane
