/*
 * Steps the rotate page's angle by quarter-turns and maps it to the one turn OK applies.
 */
#include "processor/windows/rotate_page.h"

namespace pixvane {

int angleAfterPress(int angle, bool clockwise) {
    const int next = clockwise ? angle + 90 : angle - 90;
    // From 270, a clockwise press gives 360, which resets to 0.
    return next > 270 || next < -270 ? 0 : next;
}

PendingTurn pendingTurnForAngle(int angle) {
    switch (angle) {
        case 90:
        case -270:
            return PendingTurn::Clockwise;
        case -90:
        case 270:
            return PendingTurn::CounterClockwise;
        case 180:
        case -180:
            return PendingTurn::HalfTurn;
        default:
            return PendingTurn::None;
    }
}

}  // namespace pixvane
