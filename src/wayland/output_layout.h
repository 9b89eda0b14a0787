#pragma once

#include "platform/screen_source.h"
#include "wayland/wlr_screencopy.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <vector>

namespace pixvane {

// Where each output's device pixels go in one picture of the whole desktop.
// Every output keeps its own pixels (a scale-2 monitor is not shrunk, a
// scale-1 one not enlarged); an output is put right of every output wholly
// left of it in the layout and below every one wholly above it, with the
// layout's gaps kept, so side-by-side monitors stay side by side without
// overlapping. Rectangles in the order of `outputs`, starting at (0, 0).
std::vector<QRect> placeOutputs(const std::vector<OutputPicture>& outputs);

// Each monitor's share of the desktop's picture, named as the compositor
// names it, without copying anything.
std::vector<ScreenPart> monitorShares(const std::vector<OutputPicture>& outputs);
// The size of the picture that holds every share.
QSize desktopSize(const std::vector<ScreenPart>& shares);

// Where a rectangle of the layout (logical pixels, a window's say) lies in
// the desktop's picture: on the output that holds its centre, cut to that
// output, in its device pixels. None when no output holds it.
std::optional<QRect> pixelsOfLogical(const std::vector<OutputPicture>& outputs, const QRect& logical);

// The whole desktop as one picture built that way, and each monitor's
// share of it. Black where no output lies.
struct DesktopPicture {
    QImage picture;
    std::vector<ScreenPart> parts;
};
DesktopPicture composeOutputs(const std::vector<OutputPicture>& outputs);

}  // namespace pixvane
