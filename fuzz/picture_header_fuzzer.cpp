// libFuzzer target for what is read of a picture file before it is decoded:
// the BMP header reader that every picture the program saves goes through,
// and the structure check that tells a cut BMP, JPEG or GIF. Whatever the
// bytes, neither reads outside them, and what they report fits the file.
// Built as picture_header_fuzzer with PIXVANE_FUZZ (scripts/fuzz
// picture_header); every build links it into picture_header_fuzz_replay.

#include "common/picture_bytes.h"
#include "common/picture_damage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "picture header fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pixvane::PictureBytes picture(data, data + size);
    pixvane::PictureInfo info;
    if (pixvane::readPictureInfo(picture, info)) {
        // A picture may have no pixels (writePicture says so); never fewer.
        if (info.width < 0 || info.height < 0) {
            fail("a negative size was accepted");
        }
        const auto end = static_cast<std::uint64_t>(info.pixelOffset) +
                         static_cast<std::uint64_t>(info.stride) * static_cast<std::uint64_t>(info.height);
        if (end > size || info.stride < static_cast<std::uint64_t>(info.width) * 3) {
            fail("the pixels said to be there are not in the file");
        }
        // Every row is there: touch the first and the last byte of each.
        unsigned sum = 0;
        for (int y = 0; info.width > 0 && y < info.height; ++y) {
            const std::size_t row = info.pixelOffset + static_cast<std::size_t>(y) * info.stride;
            sum += picture[row] + picture[row + static_cast<std::size_t>(info.width) * 3 - 1];
        }
        if (sum == 0xFFFFFFFFu) {
            std::abort();  // keeps the reads
        }
    }
    const pixvane::PictureDamage damage = pixvane::findPictureDamage(std::span(data, size));
    if (damage.kind == pixvane::PictureDamage::Kind::Cut &&
        (damage.wholeRows < 0 || damage.rows < 0 || damage.wholeRows > damage.rows)) {
        fail("more whole rows than the picture has");
    }
    return 0;
}
