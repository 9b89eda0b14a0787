#pragma once

// What a picture file's own structure says about its completeness. Qt's
// readers show a cut JPEG, BMP or GIF without a word, filling what is missing
// with grey, black or whatever memory held; these formats are checked here
// before their pictures are trusted. Other formats are not judged (their
// readers refuse a cut file themselves).

#include <cstdint>
#include <span>

namespace pixvane {

struct PictureDamage {
    enum class Kind {
        None,         // complete as far as its structure tells, or not judged
        Cut,          // part of the picture is missing
        NothingLeft,  // no pixel of the picture is in the file
    };
    Kind kind = Kind::None;
    // BMP only, when cut: how many of the picture's `rows` the file holds
    // whole, and whether they are the bottom rows (stored bottom-up) or the
    // top ones. Zero rows when unknown (JPEG, GIF).
    int wholeRows = 0;
    int rows = 0;
    bool wholeRowsAtBottom = false;
};

PictureDamage findPictureDamage(std::span<const std::uint8_t> file);

}  // namespace pixvane
