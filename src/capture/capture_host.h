#pragma once

#include <QString>

class QWidget;

#include "common/program_places.h"

namespace pixvane {

class Dialogs;
class DrawingBoard;
class Notifier;

// What the captures need from the main window: its board, its scroll bars,
// the window itself to hide and show, the program's folder, and the ways to
// tell the user something.
class CaptureHost {
  public:
    virtual ~CaptureHost() = default;
    virtual QWidget& hostWindow() = 0;
    virtual DrawingBoard& viewerBoard() = 0;
    virtual void resetScrollPositions() = 0;
    virtual void UpdateScrollRanges() = 0;
    // Where config.ini and the working folders are.
    virtual const ProgramPlaces& places() const = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Notifier& notifier() = 0;
};

}  // namespace pixvane
