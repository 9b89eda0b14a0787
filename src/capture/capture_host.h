#pragma once

#include <QString>

class QWidget;

namespace pixvane {

class DrawingBoard;
struct ProgramState;

// What the captures need from the main window: its board, its scroll bars,
// the window itself to hide and show, and the program's folder and state.
class CaptureHost {
  public:
    virtual ~CaptureHost() = default;
    virtual QWidget& hostWindow() = 0;
    virtual DrawingBoard& viewerBoard() = 0;
    virtual void resetScrollPositions() = 0;
    virtual void UpdateScrollRanges() = 0;
    virtual QString programDirectory() const = 0;
    virtual ProgramState& programState() = 0;
};

}  // namespace pixvane
