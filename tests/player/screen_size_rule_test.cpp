/*
 * Holds judgeScreenSize to a table of widths, heights and memory sizes. It then hands each case
 * that a trailer can state to RecordingReader as a recording with no chunks. The reader must open
 * exactly the plausible cases and refuse the rest with BadScreenSize. A last test compares
 * physicalMemory with the MemTotal figure of /proc/meminfo.
 */
#include "player/screen_size_rule.h"

#include "recording/format/recording_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace pixvane {
namespace {

// 2^30 bytes, so 8 * kGiB is 8,589,934,592.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// 1920 x 1080: a frame of 6,220,854 bytes, which needs twice that.
constexpr std::uint64_t kHdNeeds = 2 * 6'220'854;

struct SizeCase {
    int width, height;
    std::uint64_t memory;
    ScreenSizeVerdict verdict;
};

// The rows pin each boundary. A side of 32767 passes and 32768 fails. 16384 x 16384 (268,435,456
// pixels) passes while 16385 x 16384 (268,451,840) fails. kHdNeeds passes and one byte less is too
// large. With memory 0 the size alone decides: 16384 x 16384 passes with 0 bytes yet is too large
// with 1 GiB.
const SizeCase kCases[] = {
    {1, 1, 0, ScreenSizeVerdict::Plausible},
    {1920, 1080, 8 * kGiB, ScreenSizeVerdict::Plausible},
    {0, 1080, 8 * kGiB, ScreenSizeVerdict::Untrustworthy},
    {1920, 0, 8 * kGiB, ScreenSizeVerdict::Untrustworthy},
    {-1, 5, 0, ScreenSizeVerdict::Untrustworthy},
    {32767, 1, 0, ScreenSizeVerdict::Plausible},
    {32768, 1, 0, ScreenSizeVerdict::Untrustworthy},
    {1, 32768, 0, ScreenSizeVerdict::Untrustworthy},
    {65535, 65535, 0, ScreenSizeVerdict::Untrustworthy},
    {16384, 16384, 0, ScreenSizeVerdict::Plausible},
    {16384, 16384, 64 * kGiB, ScreenSizeVerdict::Plausible},
    {16385, 16384, 64 * kGiB, ScreenSizeVerdict::Untrustworthy},
    {32767, 8192, 64 * kGiB, ScreenSizeVerdict::Plausible},  // 268,427,264 pixels
    {32767, 8193, 64 * kGiB, ScreenSizeVerdict::Untrustworthy},
    {26000, 27000, 64 * kGiB, ScreenSizeVerdict::Untrustworthy},
    {1920, 1080, kHdNeeds, ScreenSizeVerdict::Plausible},
    {1920, 1080, kHdNeeds - 1, ScreenSizeVerdict::TooLargeForMemory},
    {16384, 16384, 1 * kGiB, ScreenSizeVerdict::TooLargeForMemory},
    {32768, 1, 1, ScreenSizeVerdict::Untrustworthy},  // untrustworthy comes first
};

TEST(ScreenSizeRule, Verdicts) {
    for (const SizeCase& c : kCases) {
        EXPECT_EQ(judgeScreenSize(c.width, c.height, c.memory), c.verdict)
            << c.width << " x " << c.height << " with " << c.memory << " bytes";
    }
}

TEST(ScreenSizeRule, TheReaderRefusesExactlyWhatIsNotPlausible) {
    for (const SizeCase& c : kCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << " with " << c.memory << " bytes");
        if (c.width < 0 || c.width > 65535 || c.height > 65535) {
            continue;  // a trailer cannot even state these
        }
        // A recording of a black screen: no chunks, only the trailer's claim.
        const auto file = testing::assembleFile(c.width, c.height, 0, {});
        RecordingReader reader;
        // The reader gets limits built from the same memory figure, so its refusal must agree with
        // judgeScreenSize's verdict case by case.
        const ReadError error = reader.open(file, playerReaderLimits(c.memory));
        EXPECT_EQ(error == ReadError::None, c.verdict == ScreenSizeVerdict::Plausible);
        if (error == ReadError::None) {
            // On success the frame image must have the size frameImageSize gives for the width and
            // height the trailer claims.
            EXPECT_EQ(reader.frameImage().size(), frameImageSize(c.width, c.height));
        } else {
            EXPECT_EQ(error, ReadError::BadScreenSize);
        }
    }
}

TEST(ScreenSizeRule, PhysicalMemoryIsWhatTheKernelCounts) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    // The first line of /proc/meminfo is read as a key and a number in KiB, so the test needs a
    // Linux /proc.
    ASSERT_TRUE(meminfo >> key >> kib);
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_EQ(physicalMemory(), kib * 1024);
}

}  // namespace
}  // namespace pixvane
