#pragma once

#include "common/picture_bytes.h"

#include <cstddef>

namespace pixvane {

// The size of the board a picture belongs to. The pixel procedures take width
// and height from here, never from the BMP header: the board is what the user
// sees, and the header may say something else.
struct PictureSize {
    int width = 0;
    int height = 0;

    bool hasPixels() const { return width > 0 && height > 0; }
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Whether `picture` holds `size.height` rows of `size.width` pixels, `stride`
// bytes apart, starting at byte 54. A size with a zero side holds no pixels and
// fits any picture; a negative side fits none. Written without multiplying
// height by stride so that absurd sizes cannot overflow into a false "yes".
inline bool holdsPixels(const PictureBytes& picture, PictureSize size, std::size_t stride) {
    if (size.width < 0 || size.height < 0) {
        return false;
    }
    if (!size.hasPixels()) {
        return true;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    if (stride < rowBytes || picture.size() < bmp::kHeaderSize + rowBytes) {
        return false;
    }
    const std::size_t spareAfterFirstRow = picture.size() - bmp::kHeaderSize - rowBytes;
    return spareAfterFirstRow / stride >= static_cast<std::size_t>(size.height) - 1;
}

}  // namespace pixvane
