/*
 * Serializes the fixed little-endian pieces of a recording (frame record and span headers, the
 * 58-byte trailer, the runtime footer) and patches a frame image from a record's spans. It also
 * derives the size limits shared by writer and reader: which screens are recordable, a worst-case
 * frame's bytes and the record buffer that must hold it. The runtime footer built by
 * makePlayerRuntime is the one that runtimeSizeFromFooter and playerRuntimeSizeAtEnd recognise.
 */
#include "recording/format/recording_format.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cstring>

namespace pixvane {

using namespace recording;

// Offsets 0, 2, 4 and 8 give the 10-byte header; the reader takes the fields back as signed, so
// negative values such as the unknown pointer round-trip.
void writeFrameRecord(std::uint8_t* out, const FrameRecord& record) {
    writeLe16(out, static_cast<std::uint16_t>(record.pointerX));
    writeLe16(out + 2, static_cast<std::uint16_t>(record.pointerY));
    writeLe32(out + 4, static_cast<std::uint32_t>(record.time));
    writeLe16(out + 8, static_cast<std::uint16_t>(record.spanCount));
}

FrameRecord readFrameRecord(const std::uint8_t* in) {
    return FrameRecord{readLeI16(in), readLeI16(in + 2), readLeI32(in + 4), readLeI16(in + 8)};
}

void writeRowSpan(std::uint8_t* out, const RowSpan& span) {
    writeLe32(out, static_cast<std::uint32_t>(span.position));
    writeLe16(out + 4, static_cast<std::uint16_t>(span.length));
}

RowSpan readRowSpan(const std::uint8_t* in) { return RowSpan{readLeI32(in), readLeI16(in + 4)}; }

// The returned size lets the caller step to the next record: one 6-byte span gives 10 + 6 + 6 =
// 22.
std::size_t applyRecord(const std::uint8_t* record, std::uint8_t* frameImage) {
    const FrameRecord header = readFrameRecord(record);
    std::size_t at = kFrameRecordHeaderSize;
    for (int i = 0; i < header.spanCount; ++i) {
        const RowSpan span = readRowSpan(record + at);
        at += kRowSpanHeaderSize;
        // Positions are 1-based, so position 55 writes the first pixel byte at index 54.
        std::memcpy(frameImage + span.position - 1, record + at, static_cast<std::size_t>(span.length));
        at += static_cast<std::size_t>(span.length);
    }
    return at;
}

std::array<std::uint8_t, kTrailerSize> RecordingTrailer::toBytes() const {
    std::array<std::uint8_t, kTrailerSize> bytes{};
    writeLe32(bytes.data(), static_cast<std::uint32_t>(duration));
    // The headers follow the 4-byte duration: 4 + 54 = 58 = kTrailerSize.
    std::copy(headers.begin(), headers.end(), bytes.begin() + 4);
    return bytes;
}

RecordingTrailer RecordingTrailer::fromBytes(const std::uint8_t* bytes) {
    RecordingTrailer trailer;
    trailer.duration = readLeI32(bytes);
    std::memcpy(trailer.headers.data(), bytes + 4, trailer.headers.size());
    return trailer;
}

// Only the low 16 bits of the header fields are read, which is what bounds a side at 65,535.
int RecordingTrailer::width() const { return readLe16(headers.data() + bmp::kWidthOffset); }
int RecordingTrailer::height() const { return readLe16(headers.data() + bmp::kHeightOffset); }

bool isRecordableScreen(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxScreenSide || height > kMaxScreenSide) {
        return false;
    }
    // Computed in 64 bits: 65,535 x 65,535 x 3 is 12,884,508,675, which would overflow an int and
    // is refused here.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * 3 * static_cast<std::uint64_t>(height);
    return kFrameHeaderSize + pixels <= kMaxFrameImageSize;
}

FrameBudget worstCaseFrame(int width, int height) {
    FrameBudget budget;
    if (width < 1 || height < 1) {
        return budget;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Example: width 1920 gives 5,760 row bytes and one span per row; height 1080 gives 1,080
    // spans, one record, and 10 + 6 x 1,080 + 5,760 x 1,080 = 6,227,290 bytes.
    budget.spansPerRow = (rowBytes + kMaxSpanLength - 1) / kMaxSpanLength;
    budget.spans = budget.spansPerRow * static_cast<std::size_t>(height);
    budget.records = (budget.spans + kMaxSpanCount - 1) / kMaxSpanCount;
    budget.bytes = kFrameRecordHeaderSize * budget.records + kRowSpanHeaderSize * budget.spans +
                   rowBytes * static_cast<std::size_t>(height);
    return budget;
}

std::size_t recordBufferCapacity(int width, int height, std::size_t requested) {
    // The request is capped at the nominal size, yet the result is never below a worst-case frame
    // plus the margin, so a large screen gets more than 16,000,000.
    const std::size_t nominal = std::min(requested, kRecordBufferSize);
    return std::max(nominal, worstCaseFrame(width, height).bytes + kBufferMargin);
}

std::array<std::uint8_t, kFrameHeaderSize> frameImageHeaders(int width, int height) {
    std::array<std::uint8_t, kFrameHeaderSize> headers{};
    writeBmpHeaders(headers.data(), width, height);
    // Negative sides count as zero, so the sizes cannot wrap; the stored fields keep only 32 bits.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(std::max(width, 0)) * 3 * static_cast<std::uint64_t>(std::max(height, 0));
    writeLe32(headers.data() + bmp::kFileSizeOffset, static_cast<std::uint32_t>(kFrameHeaderSize + pixels));
    writeLe32(headers.data() + bmp::kImageSizeOffset, static_cast<std::uint32_t>(pixels));
    return headers;
}

std::vector<std::uint8_t> makePlayerRuntime(std::span<const std::uint8_t> content) {
    std::vector<std::uint8_t> block(content.begin(), content.end());
    const std::size_t total = block.size() + kRuntimeFooterSize;
    block.resize(total);
    // The length counts content and footer together, so it is the whole block's size, read back
    // from the file's end.
    writeLe32(block.data() + content.size(), static_cast<std::uint32_t>(total));
    std::copy(kRuntimeSignature.begin(), kRuntimeSignature.end(), block.end() - kRuntimeSignature.size());
    return block;
}

std::span<const std::uint8_t> defaultPlayerRuntime() {
    // Built once on first use; the static vector keeps the returned span valid for the rest of the
    // program.
    static const std::vector<std::uint8_t> block = [] {
        static constexpr std::string_view kContent = "Pixvane player runtime, format 1\n";
        return makePlayerRuntime({reinterpret_cast<const std::uint8_t*>(kContent.data()), kContent.size()});
    }();
    return block;
}

std::size_t runtimeSizeFromFooter(std::span<const std::uint8_t, kRuntimeFooterSize> footer,
                                  std::uint64_t fileSize) {
    if (fileSize < kRuntimeFooterSize || !std::equal(kRuntimeSignature.begin(), kRuntimeSignature.end(),
                                                     footer.end() - kRuntimeSignature.size())) {
        return 0;
    }
    const std::size_t length = readLe32(footer.data());
    // A length shorter than the footer or longer than the file cannot be a real block, and 0 tells
    // every caller there is no runtime.
    if (length < kRuntimeFooterSize || length > fileSize) {
        return 0;
    }
    return length;
}

std::size_t playerRuntimeSizeAtEnd(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRuntimeFooterSize) {
        return 0;
    }
    return runtimeSizeFromFooter(bytes.last<kRuntimeFooterSize>(), bytes.size());
}

}  // namespace pixvane
