/*
 * Turns an adjust dialog's PictureEdit into pixels. applyAdjustment picks the geometry kernels for
 * the flip and rotate pages and hands every slider page to adjustPicture, which maps the mode to
 * one of the colour adjustments. Sizes come from a board's own pixel size.
 */
#include "processor/windows/picture_edit.h"

#include "processor/core/geometry.h"
#include "processor/core/pixel_adjustments.h"
#include "processor/windows/rotate_page.h"
#include "widgets/drawing_board.h"

namespace pixvane {

PictureSize pictureSizeOf(const DrawingBoard& board) {
    return {board.pixelSize().width(), board.pixelSize().height()};
}

bool adjustPicture(AdjustMode mode, int offset, const PictureBytes& picture, PictureSize size,
                   PictureBytes& work) {
    // Red, Green and Blue share one kernel and differ only in the ColourChannel passed.
    switch (mode) {
        case AdjustMode::Saturation:
            return AdjustSaturation(picture, size, offset, work);
        case AdjustMode::Brightness:
            return AdjustBrightness(picture, size, offset, work);
        case AdjustMode::Contrast:
            return AdjustContrast(picture, size, offset, work);
        case AdjustMode::Red:
            return AdjustPrimaryColour(picture, size, offset, ColourChannel::Red, work);
        case AdjustMode::Green:
            return AdjustPrimaryColour(picture, size, offset, ColourChannel::Green, work);
        case AdjustMode::Blue:
            return AdjustPrimaryColour(picture, size, offset, ColourChannel::Blue, work);
        // Flip and Rotate are not slider pages; they leave the switch and report false.
        case AdjustMode::Flip:
        case AdjustMode::Rotate:
            break;
    }
    return false;
}

bool applyAdjustment(const PictureEdit& edit, const PictureBytes& picture, PictureSize size,
                     PictureBytes& after, std::optional<PictureSize>& turnedSize) {
    // Cleared first, so a value from an earlier call does not survive a flip, a half turn or a
    // slider edit, none of which change the size.
    turnedSize.reset();
    switch (edit.page) {
        case AdjustMode::Flip:
            return ApplyPendingFlips(picture, size, edit.flipHorizontal, edit.flipVertical, after);
        case AdjustMode::Rotate:
            // The angle becomes one net turn: 90 or -270 is clockwise, 270 or -90
            // counter-clockwise, and ±180 a half turn, which keeps the size so turnedSize stays
            // empty.
            switch (pendingTurnForAngle(edit.rotationAngle)) {
                case PendingTurn::Clockwise:
                    turnedSize = quarterTurnedSize(size);
                    return RotateClockwise(picture, size, after);
                case PendingTurn::CounterClockwise:
                    turnedSize = quarterTurnedSize(size);
                    return RotateCounterClockwise(picture, size, after);
                case PendingTurn::HalfTurn:
                    return Rotate180(picture, size, after);
                case PendingTurn::None:
                    // Angle 0, reached when the presses cancel out, leaves nothing to apply.
                    return false;
            }
            return false;
        case AdjustMode::Saturation:
        case AdjustMode::Brightness:
        case AdjustMode::Contrast:
        case AdjustMode::Red:
        case AdjustMode::Green:
        case AdjustMode::Blue:
            break;
    }
    // Slider pages reach this line and are applied with the edit's offset.
    return adjustPicture(edit.page, edit.offset, picture, size, after);
}

}  // namespace pixvane
