#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace pixvane {

// The smallest block a pixelated box is made of, in picture pixels: small
// blocks over text can be read back.
inline constexpr int kSmallestPixelBlock = 12;

// Hides `box` of `picture` (Format_RGB32 or ARGB32) under blocks of `block`
// pixels (at least kSmallestPixelBlock) whose colours come from the pixels
// just outside the box, blended across it from side to side, never from what
// lies inside: whatever the box covered, the result is the same. Where the
// box reaches the picture's edge there is nothing outside on that side and
// the other sides give the colours; a box over the whole picture turns grey.
// Pixels outside the box are left as they are.
//
// `usable`, when given, is a Format_Grayscale8 image of the picture's size:
// a pixel that is 0 there gives no colour (another hiding mark covers it),
// and a side of a block with no usable pixel says nothing.
void pixelateFromSurroundings(QImage& picture, QRect box, int block, const QImage& usable = QImage());

// The pixels `box` (intersected with `picture`) would have after
// pixelateFromSurroundings, as a Format_RGB32 image of that size, leaving
// `picture` as it is: the editor draws it over the picture.
QImage pixelatedBox(const QImage& picture, QRect box, int block, const QImage& usable = QImage());

// An opaque box of one colour.
void fillSolidBox(QImage& picture, QRect box, QColor colour);

}  // namespace pixvane
