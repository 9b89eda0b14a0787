#pragma once

namespace pixvane {

// The rotate page's bookkeeping. The angle is in degrees, positive clockwise,
// and moves in quarter-turns between -270 and 270; a fourth press in one
// direction brings it back to 0.
int angleAfterPress(int angle, bool clockwise);

// What OK on the rotate page does for an accumulated angle: 90 and -270 are
// one clockwise turn, -90 and 270 one counter-clockwise turn, 180 and -180 a
// half-turn, anything else nothing.
enum class PendingTurn { None, Clockwise, CounterClockwise, HalfTurn };
PendingTurn pendingTurnForAngle(int angle);

}  // namespace pixvane
