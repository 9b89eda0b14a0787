/*
 * Checks the two rotate-page helpers. angleAfterPress moves a running angle by 90 degrees for each
 * button press, and pendingTurnForAngle turns the angle left after the presses into the single
 * turn that OK applies.
 */
#include "processor/windows/rotate_page.h"

#include <gtest/gtest.h>

#include <string>

namespace pixvane {
namespace {

TEST(RotatePage, RotationAngleAfterPresses) {
    struct Case {
        int angle;
        bool clockwise;
        int after;
    };
    // Each press adds or takes 90, and a full turn either way comes back to 0, so the angle stays
    // between -270 and 270: 270 clockwise gives 0, while -270 clockwise gives -180.
    const Case cases[] = {
        {0, true, 90},       {90, true, 180},    {180, true, 270}, {270, true, 0},
        {-90, true, 0},      {-270, true, -180}, {0, false, -90},  {-90, false, -180},
        {-180, false, -270}, {-270, false, 0},   {90, false, 0},   {270, false, 180},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(angleAfterPress(c.angle, c.clockwise), c.after)
            << c.angle << (c.clockwise ? " clockwise" : " counter-clockwise");
    }
}

TEST(RotatePage, WhatTheAccumulatedAngleTurns) {
    // Sequences of presses on the rotate page and what OK then does.
    struct Case {
        std::string presses;  // 'c' clockwise, 'a' counter-clockwise
        PendingTurn turn;
    };
    // Three clockwise presses reach 270, the same as one counter-clockwise turn, and five come
    // round to one clockwise turn.
    const Case cases[] = {
        {"", PendingTurn::None},
        {"c", PendingTurn::Clockwise},
        {"a", PendingTurn::CounterClockwise},
        {"cc", PendingTurn::HalfTurn},
        {"aa", PendingTurn::HalfTurn},
        {"ccc", PendingTurn::CounterClockwise},
        {"aaa", PendingTurn::Clockwise},
        {"cccc", PendingTurn::None},
        {"aaaa", PendingTurn::None},
        {"ac", PendingTurn::None},
        {"ccccc", PendingTurn::Clockwise},
    };
    for (const Case& c : cases) {
        // Each sequence starts from an unrotated page.
        int angle = 0;
        for (const char press : c.presses) {
            angle = angleAfterPress(angle, press == 'c');
        }
        EXPECT_EQ(pendingTurnForAngle(angle), c.turn) << "presses \"" << c.presses << "\", angle " << angle;
    }
    // An angle that is not a multiple of 90 gives no turn.
    EXPECT_EQ(pendingTurnForAngle(45), PendingTurn::None);
}

}  // namespace
}  // namespace pixvane
