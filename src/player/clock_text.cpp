#include "player/clock_text.h"

#include <algorithm>

namespace pixvane {

std::int32_t wholeSeconds(std::int32_t milliseconds) { return std::max(milliseconds, 0) / 1000; }

namespace {

void appendTwoDigits(std::string& out, std::int32_t value) {
    if (value < 10) {
        out += '0';
    }
    out += std::to_string(value);
}

}  // namespace

std::string clockText(std::int32_t seconds) {
    seconds = std::max(seconds, 0);
    std::string text;
    appendTwoDigits(text, seconds / 60);
    text += ':';
    appendTwoDigits(text, seconds % 60);
    return text;
}

}  // namespace pixvane
