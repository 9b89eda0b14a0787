#pragma once

#include <QImage>
#include <QRect>

namespace pixvane {

// How far a blurred box smears each pixel, in picture pixels: enough that
// text of ordinary size turns into soft shapes.
inline constexpr int kBlurRadius = 8;

// The pixels of `box` of `picture` (intersected with it) blurred, as an
// opaque Format_RGB32 image of that size; `picture` is left as it is. Only
// the box's own pixels are used, its edge pixels standing in for what lies
// beyond, so a plain box stays plain up to its border. A blur is for looks:
// a determined reader may undo some of it, unlike a pixelated box.
//
// `usable`, when given, is a Format_Grayscale8 image of the picture's size:
// a pixel of the box that is 0 there (another hiding mark covers it) is
// blurred as the average of the box's usable pixels, so nothing of it shows.
QImage blurredBox(const QImage& picture, QRect box, int radius = kBlurRadius,
                  const QImage& usable = QImage());

}  // namespace pixvane
