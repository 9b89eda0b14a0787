/*
 * mapPixels lifts the per-pixel functions (saturatePixel, brightenPixel, contrastChannel) to whole
 * pictures. It copies the picture and rewrites only pixel bytes, so header, padding and trailing
 * bytes pass through. Saturation, brightness and contrast return the input untouched at offset 0,
 * while primaryColour and negative always map. Contrast first measures the mean with meanLevel,
 * then moves each channel around it with contrastAround.
 */
#pragma once

// Slow reference versions of the colour adjustments, written straight from
// their definitions: pixel by pixel through coordinates, double-precision
// arithmetic in the order the formulas are written, truncation by a cast,
// and the saturation ranking as the nested comparisons it is defined by.
// The fast code is held against these byte for byte.

#include "picture_fixtures.h"
#include "processor/core/pixel_adjustments.h"

#include <cstdint>
#include <functional>

namespace pixvane::test::reference {

// Results lie in 1..254: 0 or less becomes 1 and 254 or more becomes 254, so even an unchanged 0
// or 255 moves by one.
inline int clampTo1To254(int v) { return v >= 254 ? 254 : (v <= 0 ? 1 : v); }

inline Rgb saturatePixel(Rgb p, int s) {
    const int channel[3] = {p.red, p.green, p.blue};
    int rank[3];  // red, green, blue: 1 largest, 2 middle, 3 smallest
    // A channel ranks largest or smallest only when strictly so; otherwise red ranks middle.
    // Between green and blue, green ranks higher only when strictly greater. So (100, 100, 100)
    // ranks blue largest, red middle and green smallest.
    if (p.red > p.green && p.red > p.blue) {
        rank[0] = 1;
        if (p.green > p.blue) {
            rank[1] = 2, rank[2] = 3;
        } else {
            rank[2] = 2, rank[1] = 3;
        }
    } else if (p.red < p.green && p.red < p.blue) {
        rank[0] = 3;
        if (p.green > p.blue) {
            rank[1] = 1, rank[2] = 2;
        } else {
            rank[2] = 1, rank[1] = 2;
        }
    } else {
        rank[0] = 2;
        if (p.green > p.blue) {
            rank[1] = 1, rank[2] = 3;
        } else {
            rank[2] = 1, rank[1] = 3;
        }
    }
    int rankValue[3];
    for (int i = 0; i < 3; ++i) {
        // rankValue is indexed by rank, so rankValue[0] holds the largest channel and rankValue[2]
        // the smallest.
        rankValue[rank[i] - 1] = channel[i];
    }
    const int largest = rankValue[0];
    const int smallest = rankValue[2];
    // Truncated midpoint of largest and smallest, used only for negative offsets: 255 and 0 give
    // 127.
    const int mid = static_cast<int>((largest + smallest) / 2.0);
    int out[3];
    if (s > 0) {
        // The shift d keeps both moved channels in 0..255 while the middle one stays. For (200,
        // 100, 50) at 50, the sum 250 is at most 255, so d = 50 * 50 / 100 = 25 and the result is
        // (225, 100, 25).
        const int d = largest + smallest <= 255
                          ? static_cast<int>(smallest * static_cast<double>(s) / 100)
                          : static_cast<int>((255 - largest) * static_cast<double>(s) / 100);
        rankValue[0] = largest + d;
        rankValue[2] = smallest - d;
        for (int i = 0; i < 3; ++i) {
            out[i] = rankValue[rank[i] - 1];
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            const int c = channel[i];
            // Each channel moves toward mid by s percent of its distance, truncated toward zero.
            // (200, 100, 50) at -50 has mid 125 and gives 162.5, 112.5 and 87.5, hence (162, 112,
            // 87). At -100 all three reach mid.
            out[i] = static_cast<int>(c + (static_cast<double>(c - mid) * s) / 100);
        }
    }
    return {out[0], out[1], out[2]};
}

inline Rgb brightenPixel(Rgb p, int s) {
    return {clampTo1To254(p.red + s), clampTo1To254(p.green + s), clampTo1To254(p.blue + s)};
}

inline int contrastChannel(int c, int m, int s) {
    // A positive offset pushes a channel away from the mean by s and then clamps; a channel equal
    // to m counts as above and moves up.
    if (s > 0) {
        return clampTo1To254(c >= m ? c + s : c - s);
    }
    // A negative offset pulls by k percent of the distance and never past m. With m = 88 and s =
    // -50, 200 becomes 200 - 112 * 50 / 100 = 144. These values are not clamped to 1..254.
    const int k = -s;
    if (c >= m) {
        const int v = static_cast<int>(c - (static_cast<double>(c - m) * k) / 100);
        return v < m ? m : v;
    }
    const int v = static_cast<int>(c + (static_cast<double>(m - c) * k) / 100);
    return v > m ? m : v;
}

// Per-channel sums in 64 bits are each divided by the pixel count, then the three means are
// averaged and truncated. The count is zero for an empty picture, so contrast checks hasPixels
// before calling this.
inline int meanLevel(const PictureBytes& p, PictureSize size) {
    std::uint64_t sumRed = 0, sumGreen = 0, sumBlue = 0;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const Rgb c = pixelAt(p, size, x, y);
            sumRed += static_cast<std::uint64_t>(c.red);
            sumGreen += static_cast<std::uint64_t>(c.green);
            sumBlue += static_cast<std::uint64_t>(c.blue);
        }
    }
    const double count = static_cast<double>(size.width) * size.height;
    return static_cast<int>((sumRed / count + sumGreen / count + sumBlue / count) / 3);
}

// Applies `pixelOp` to every pixel of a copy of `p`.
inline PictureBytes mapPixels(const PictureBytes& p, PictureSize size,
                              const std::function<Rgb(Rgb)>& pixelOp) {
    // The copy supplies every non-pixel byte, and pixels are read from p, never from out.
    PictureBytes out = p;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            setPixel(out, size, x, y, pixelOp(pixelAt(p, size, x, y)));
        }
    }
    return out;
}

inline PictureBytes saturation(const PictureBytes& p, PictureSize size, int s) {
    if (s == 0) {
        return p;
    }
    return mapPixels(p, size, [s](Rgb c) { return saturatePixel(c, s); });
}

inline PictureBytes brightness(const PictureBytes& p, PictureSize size, int s) {
    // Returning p here keeps 0 and 255 as they are, which brightenPixel would clamp even at offset
    // 0.
    if (s == 0) {
        return p;
    }
    return mapPixels(p, size, [s](Rgb c) { return brightenPixel(c, s); });
}

inline PictureBytes contrastAround(const PictureBytes& p, PictureSize size, int s, int m) {
    if (s == 0) {
        return p;
    }
    return mapPixels(p, size, [s, m](Rgb c) {
        return Rgb{contrastChannel(c.red, m, s), contrastChannel(c.green, m, s),
                   contrastChannel(c.blue, m, s)};
    });
}

inline PictureBytes contrast(const PictureBytes& p, PictureSize size, int s) {
    if (!size.hasPixels()) {
        return p;
    }
    return contrastAround(p, size, s, meanLevel(p, size));
}

// There is no zero shortcut: at offset 0 the chosen channel is still clamped, turning 0 into 1 and
// 255 into 254.
inline PictureBytes primaryColour(const PictureBytes& p, PictureSize size, int s, ColourChannel channel) {
    return mapPixels(p, size, [s, channel](Rgb c) {
        switch (channel) {
            case ColourChannel::Red:
                c.red = clampTo1To254(c.red + s);
                break;
            case ColourChannel::Green:
                c.green = clampTo1To254(c.green + s);
                break;
            case ColourChannel::Blue:
                c.blue = clampTo1To254(c.blue + s);
                break;
        }
        return c;
    });
}

inline PictureBytes negative(const PictureBytes& p, PictureSize size) {
    // No clamping: 0 becomes 255 and 128 becomes 127.
    return mapPixels(p, size, [](Rgb c) { return Rgb{255 - c.red, 255 - c.green, 255 - c.blue}; });
}

}  // namespace pixvane::test::reference
