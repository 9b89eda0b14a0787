#pragma once

#include <QIcon>
#include <QImage>

namespace pixvane {

// Pictures the program draws for itself rather than shipping as files, so the
// executable runs from any folder with nothing beside it.

// The 460 x 100 picture shown in the empty viewer.
QImage viewerDecoration();

// AboutWindow: the 83 x 296 name strip and the 209 x 277 usage notes.
QImage aboutNameStrip();
QImage aboutNotes();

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
