#pragma once

#include <QString>

namespace pixvane {

// The folder of the running executable, without a trailing separator, so the
// program works from whatever folder it was copied to.
QString programDirectory();

// Prepares the process before QApplication is made: the program works in
// device pixels, so a board pixel is a screen pixel.
void prepareApplicationEnvironment();

}  // namespace pixvane
