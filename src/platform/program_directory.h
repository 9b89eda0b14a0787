#pragma once

#include "common/program_places.h"

#include <QString>

namespace pixvane {

// The folder of the running executable, without a trailing separator, so the
// program works from whatever folder it was copied to.
QString programDirectory();

// Where this program keeps config.ini and its working folders: beside itself
// when it can write there and was not installed (a copy carried around);
// otherwise in the user's own folders ($XDG_CONFIG_HOME/pixvane, and the
// pictures and videos folders, or the home folder when those do not exist).
// A program counts as installed when its launcher sits in the share folder
// of its prefix: an install into ~/.local or a root user's /usr/bin can
// write its folder, but nobody wants settings among the programs.
ProgramPlaces programPlaces();

// Prepares the process before QApplication is made: the interface scales
// with the screen by whole factors; pictures stay in device pixels (see
// DrawingBoard).
void prepareApplicationEnvironment();

}  // namespace pixvane
