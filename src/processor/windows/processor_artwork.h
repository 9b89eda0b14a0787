#pragma once

#include <QIcon>

namespace pixvane {

// The processor's own pictures, drawn here: 16 x 15 toolbar icons and the
// 32 x 32 arrows of the flip and rotate pages.
enum class ProcessorIcon {
    Open,
    SaveAs,
    Undo,
    Redo,
    Resize,
    Rotate,
    Flip,
    Negative,
    Saturation,
    Brightness,
    Contrast,
    Exit,
};
QIcon processorIcon(ProcessorIcon which);

enum class ArrowIcon { FlipHorizontal, FlipVertical, CounterClockwise, Clockwise };
QIcon arrowIcon(ArrowIcon which);

}  // namespace pixvane
