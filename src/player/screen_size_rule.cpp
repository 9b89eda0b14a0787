/*
 * Judges a recording's screen size against fixed side and pixel limits and the machine's memory,
 * and gives the reader the same side and memory limits, so judgeScreenSize can later tell which
 * message a refused size gets.
 */
#include "player/screen_size_rule.h"

#include <unistd.h>

#include <algorithm>

namespace pixvane {

using namespace player;

namespace {

// Header plus three bytes for each pixel of the largest allowed screen, capped at half the
// physical memory; 0, unknown memory, leaves only the pixel cap.
std::uint64_t memoryBudget(std::uint64_t physicalMemory) {
    const std::uint64_t byPixels = recording::kFrameHeaderSize + 3 * kMaxScreenPixels;
    return physicalMemory == 0 ? byPixels : std::min(byPixels, physicalMemory / 2);
}

}  // namespace

ScreenSizeVerdict judgeScreenSize(int width, int height, std::uint64_t physicalMemory) {
    // The product is taken in 64 bits, so it cannot overflow before the pixel check.
    if (width < 1 || height < 1 || width > kMaxScreenSide || height > kMaxScreenSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxScreenPixels) {
        return ScreenSizeVerdict::Untrustworthy;
    }
    if (frameImageSize(width, height) > memoryBudget(physicalMemory)) {
        return ScreenSizeVerdict::TooLargeForMemory;
    }
    return ScreenSizeVerdict::Plausible;
}

ReaderLimits playerReaderLimits(std::uint64_t physicalMemory) {
    ReaderLimits limits;
    limits.maxSide = kMaxScreenSide;
    limits.maxFrameImageSize = memoryBudget(physicalMemory);
    return limits;
}

std::uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // 0 when sysconf cannot tell, read as unknown memory.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace pixvane
