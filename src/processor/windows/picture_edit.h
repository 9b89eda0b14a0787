#pragma once

#include "common/picture_bytes.h"
#include "processor/core/pixel_layout.h"

#include <QSize>

#include <optional>

namespace pixvane {

class DrawingBoard;

// What AdjustDialog edits: its pages, in order.
enum class AdjustMode : int {
    Saturation = 0,
    Brightness = 1,
    Contrast = 2,
    Flip = 3,
    Rotate = 4,
    Red = 5,
    Green = 6,
    Blue = 7,
};

// A board's size in its own pixels, as the picture kernels take it.
PictureSize pictureSizeOf(const DrawingBoard& board);

// One edit of the processor's picture as a dialog hands it back on OK: what
// to do, never pixels. The processor applies it as one undoable edit.
struct PictureEdit {
    AdjustMode page = AdjustMode::Saturation;
    int offset = 0;  // a slider page's offset from its middle
    bool flipHorizontal = false;
    bool flipVertical = false;
    int rotationAngle = 0;
    // ResizeDialog's new size; the other fields are then unused.
    std::optional<QSize> scaledTo;
};

// A slider page's change of `picture` (of `size`) by `offset` into `work`;
// false for the other pages.
bool adjustPicture(AdjustMode mode, int offset, const PictureBytes& picture, PictureSize size,
                   PictureBytes& work);

// `picture` (of `size`) as an adjust dialog's `edit` leaves it, into
// `after`; `turnedSize` is set when a quarter-turn changes the size. False
// when it changes nothing (no turn pending).
bool applyAdjustment(const PictureEdit& edit, const PictureBytes& picture, PictureSize size,
                     PictureBytes& after, std::optional<PictureSize>& turnedSize);

}  // namespace pixvane
