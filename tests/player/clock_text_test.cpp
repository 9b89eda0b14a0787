/*
 * Checks clockText and wholeSeconds against tables. Minutes and seconds each get at least two
 * digits, and minutes never wrap into hours. Negative input reads as zero, and milliseconds are
 * cut down to whole seconds.
 */
#include "player/clock_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace pixvane {
namespace {

TEST(ClockText, TwoDigitsForMinutesAndSecondsAndMinutesCarryOn) {
    struct Case {
        std::int32_t seconds;
        const char* text;
    };
    // Here is how the largest value works out: 2147483 s is 35791 × 60 = 2147460 s plus 23 s,
    // which gives "35791:23".
    const Case cases[] = {
        {0, "00:00"},    {9, "00:09"},     {10, "00:10"},  {59, "00:59"},         {60, "01:00"},
        {65, "01:05"},   {599, "09:59"},   {600, "10:00"}, {3599, "59:59"},       {3600, "60:00"},
        {5999, "99:59"}, {6000, "100:00"}, {-5, "00:00"},  {2147483, "35791:23"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clockText(c.seconds), c.text) << c.seconds << " s";
    }
}

TEST(ClockText, WholeSecondsCutTheMillisecondsOff) {
    struct Case {
        std::int32_t milliseconds;
        std::int32_t seconds;
    };
    // INT_MAX is 2147483647 ms, which truncates to 2147483 s. Both -1 and INT_MIN give 0.
    const Case cases[] = {
        {0, 0},       {999, 0}, {1000, 1},    {9999, 9},          {65'000, 65},
        {65'999, 65}, {-1, 0},  {INT_MIN, 0}, {INT_MAX, 2147483},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wholeSeconds(c.milliseconds), c.seconds) << c.milliseconds << " ms";
    }
}

}  // namespace
}  // namespace pixvane
