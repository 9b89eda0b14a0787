#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <array>

namespace pixvane {

// Pictures the program draws for itself rather than shipping as files, so the
// executable runs from any folder with nothing beside it.

// The 460 x 100 picture shown in the empty viewer.
QImage viewerDecoration();

// The keys the usage notes name, as the user reads them ("F10", "Ctrl+F9"):
// full screen, window, region, stop recording.
using AboutKeys = std::array<QString, 4>;

// AboutWindow: the 83 x 296 name strip and the 209 x 277 usage notes, in
// interface pixels; drawn with `scale` device pixels to each, so that they
// stay sharp on a scaled screen.
QImage aboutNameStrip(qreal scale = 1);
QImage aboutNotes(const AboutKeys& keys, qreal scale = 1);

enum class ToolIcon {
    Record,
    Play,
    FullScreen,
    Window,
    Region,
    Save,
    Clear,
    Processor,
    Options,
    About,
    Exit
};
// A 16 x 15 toolbar icon.
QIcon toolIcon(ToolIcon which);
// The program's window icon: the installed theme icon, or one of our own.
QIcon programIcon();
// Shown in turn with the program's icon while a recording runs: a 16 x 16
// grey video camera with a red light.
QIcon recordingIcon();

}  // namespace pixvane
