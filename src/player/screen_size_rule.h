#pragma once

// Which screen sizes the player believes. The trailer's W and H decide how
// large a frame image the player builds before it has seen a single record,
// so a damaged or hostile file must not make it allocate whatever it claims.
//
// The rule, in order:
//   1. Both sides between 1 and 32,767. Pointer positions are 16-bit signed
//      in every record, and an X screen's coordinates are too: no screen we
//      could have recorded is larger.
//   2. At most 16384 x 16384 pixels (an 805 MB frame image): the largest
//      frame buffer X drivers offer. Generous (eight 4K monitors fit) but
//      finite; 26000 x 27000, which the format itself would allow, does not.
//   3. Twice the frame image within the machine's physical memory: the frame
//      and, for screens this large, a decompressed chunk of about the same
//      size (the writer grows its record buffer to hold a whole frame).
// Sizes failing 1 or 2 are untrustworthy; failing only 3 they are real but
// too large for this machine.
//
// The file cannot tell more: a screen that stayed black gives no chunks at
// all, so a large size with little data is legal. The reader therefore takes
// the frame as zero pages that cost memory only where records write.

#include "recording/format/recording_reader.h"

#include <cstdint>

namespace pixvane {

namespace player {
inline constexpr int kMaxScreenSide = 32'767;
inline constexpr std::uint64_t kMaxScreenPixels = std::uint64_t{16384} * 16384;
}  // namespace player

enum class ScreenSizeVerdict {
    Plausible,
    Untrustworthy,      // rules 1 and 2
    TooLargeForMemory,  // rule 3
};

// `physicalMemory` in bytes; 0 when unknown, which skips rule 3.
ScreenSizeVerdict judgeScreenSize(int width, int height, std::uint64_t physicalMemory);

// The same rule as reader limits: the reader refuses exactly the sizes that
// judgeScreenSize does not find plausible, before it allocates.
ReaderLimits playerReaderLimits(std::uint64_t physicalMemory);

// This machine's physical memory in bytes, or 0 when the system does not say.
std::uint64_t physicalMemory();

}  // namespace pixvane
