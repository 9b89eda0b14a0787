#pragma once

// Small pictures for the processor tests, built and read through pixel
// coordinates (y = 0 the top row) so that the tests never share the byte
// arithmetic of the code they check.

#include "common/picture_bytes.h"
#include "processor/core/pixel_layout.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace pixvane::test {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
        return os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
    }
};

inline Rgb pixelAt(const PictureBytes& p, PictureSize size, int x, int y) {
    const std::size_t i = pixelIndex(size.width, size.height, x, y);
    return {p[i + 2], p[i + 1], p[i]};
}

inline void setPixel(PictureBytes& p, PictureSize size, int x, int y, Rgb c) {
    const std::size_t i = pixelIndex(size.width, size.height, x, y);
    p[i] = static_cast<std::uint8_t>(c.blue);
    p[i + 1] = static_cast<std::uint8_t>(c.green);
    p[i + 2] = static_cast<std::uint8_t>(c.red);
}

// Positions of the row padding bytes, which no pixel operation may treat as
// pixels.
inline std::vector<std::size_t> paddingPositions(PictureSize size) {
    std::vector<std::size_t> positions;
    const std::size_t stride = bmpStride(size.width);
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 3;
    for (int r = 0; r < size.height; ++r) {
        for (std::size_t j = rowBytes; j < stride; ++j) {
            positions.push_back(bmp::kHeaderSize + static_cast<std::size_t>(r) * stride + j);
        }
    }
    return positions;
}

// A picture in which every pixel differs from every other and its red, green
// and blue differ from each other, so a swapped channel, a wrong row or a
// wrong column shows up. Padding bytes hold `paddingMark` so that a write to
// them shows up too.
inline PictureBytes distinctPicture(PictureSize size, std::uint8_t paddingMark = 0xA5) {
    PictureBytes p = makePicture(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const int n = y * size.width + x;
            setPixel(p, size, x, y, {(10 + 7 * n) % 256, (100 + 13 * n) % 256, (200 + 29 * n) % 256});
        }
    }
    for (std::size_t i : paddingPositions(size)) {
        p[i] = paddingMark;
    }
    return p;
}

// Deterministic pseudo-random picture with channel values in lo..hi.
inline PictureBytes randomPicture(PictureSize size, std::uint32_t seed, int lo = 0, int hi = 255) {
    PictureBytes p = makePicture(size.width, size.height);
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&state, lo, hi] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return lo + static_cast<int>(state % static_cast<std::uint32_t>(hi - lo + 1));
    };
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const int red = next();
            const int green = next();
            const int blue = next();
            setPixel(p, size, x, y, {red, green, blue});
        }
    }
    for (std::size_t i : paddingPositions(size)) {
        p[i] = static_cast<std::uint8_t>(next());
    }
    return p;
}

// A one-row picture holding the given pixels, left to right.
inline PictureBytes rowPicture(const std::vector<Rgb>& pixels) {
    const PictureSize size{static_cast<int>(pixels.size()), 1};
    PictureBytes p = makePicture(size.width, size.height);
    for (int x = 0; x < size.width; ++x) {
        setPixel(p, size, x, 0, pixels[static_cast<std::size_t>(x)]);
    }
    return p;
}

}  // namespace pixvane::test
