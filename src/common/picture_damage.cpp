#include "common/picture_damage.h"

#include "common/little_endian.h"

#include <cstddef>
#include <cstdlib>

namespace pixvane {

namespace {

using Kind = PictureDamage::Kind;

constexpr PictureDamage kNone{};
constexpr PictureDamage kNothingLeft{Kind::NothingLeft};
constexpr PictureDamage kCut{Kind::Cut};

// BMP: the pixel data must start inside the file, and, where the rows are
// stored uncompressed, the file must hold all of them.
PictureDamage bmpDamage(std::span<const std::uint8_t> file) {
    constexpr std::size_t kInfoStart = 14;
    if (file.size() < kInfoStart) {
        return kNone;  // no header to judge: the reader refuses it
    }
    const std::uint8_t* p = file.data();
    const std::uint32_t offset = readLe32(p + 10);
    if (offset >= file.size()) {
        return kNothingLeft;
    }
    if (file.size() < kInfoStart + 4) {
        return kNone;
    }
    const std::uint32_t infoSize = readLe32(p + kInfoStart);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    if (infoSize == 12 && file.size() >= 26) {
        // The old OS/2 header: unsigned 16-bit sizes.
        width = readLe16(p + 18);
        height = readLe16(p + 20);
        bits = readLe16(p + 24);
    } else if (infoSize >= 40 && file.size() >= 34) {
        width = readLeI32(p + 18);
        height = readLeI32(p + 22);
        bits = readLe16(p + 28);
        compression = readLe32(p + 30);
    } else {
        return kNone;
    }
    // Uncompressed rows (plain or with bit fields) of a depth we know; the
    // compressed kinds end where their codes say, which only decoding tells.
    constexpr std::uint32_t kRgb = 0;
    constexpr std::uint32_t kBitFields = 3;
    constexpr std::uint32_t kAlphaBitFields = 6;
    const bool uncompressed =
        compression == kRgb || compression == kBitFields || compression == kAlphaBitFields;
    const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!uncompressed || !knownDepth || width <= 0 || height == 0 || height == INT32_MIN) {
        return kNone;
    }
    const std::int64_t rows = std::llabs(height);
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    const std::uint64_t whole = (file.size() - offset) / stride;
    if (whole == 0) {
        return kNothingLeft;
    }
    if (whole >= static_cast<std::uint64_t>(rows)) {
        return kNone;
    }
    PictureDamage damage{Kind::Cut};
    damage.wholeRows = static_cast<int>(whole);
    damage.rows = static_cast<int>(rows);
    damage.wholeRowsAtBottom = height > 0;
    return damage;
}

// JPEG: the marker segments up to the first scan, then the scan's data up to
// the end-of-image marker, which entropy-coded data cannot hold by accident
// (a 0xFF there is always followed by 0x00 or a restart marker). Segments are
// skipped by their lengths, so a thumbnail inside the EXIF data, with its own
// end marker, is not taken for the end of the picture.
PictureDamage jpegDamage(std::span<const std::uint8_t> file) {
    std::size_t at = 2;
    for (;;) {
        if (at >= file.size()) {
            return kNothingLeft;  // cut among the headers, before any scan
        }
        if (file[at] != 0xFF) {
            return kNone;  // not a structure we follow; the reader decides
        }
        while (at < file.size() && file[at] == 0xFF) {
            ++at;  // fill bytes
        }
        if (at >= file.size()) {
            return kNothingLeft;
        }
        const std::uint8_t marker = file[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // markers without a length
        }
        if (marker == 0xD9) {
            return kNone;  // an end before any scan: no picture, the reader refuses it
        }
        if (at + 2 > file.size()) {
            return kNothingLeft;
        }
        const std::size_t length = (std::size_t{file[at]} << 8) | file[at + 1];
        if (length < 2) {
            return kNone;
        }
        if (at + length > file.size()) {
            return kNothingLeft;
        }
        at += length;
        if (marker == 0xDA) {
            break;  // the first scan's data starts here
        }
    }
    if (at >= file.size()) {
        return kNothingLeft;
    }
    for (std::size_t i = at; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xD9) {
            return kNone;
        }
    }
    return kCut;
}

// GIF: the blocks up to the first image, whose data sub-blocks must end with
// their terminator. Only the first image is shown; later frames are not
// judged.
PictureDamage gifDamage(std::span<const std::uint8_t> file) {
    constexpr std::size_t kScreenEnd = 13;
    if (file.size() < kScreenEnd) {
        return kNone;  // the reader refuses it
    }
    const auto tableSize = [](std::uint8_t flags) {
        return (flags & 0x80) != 0 ? std::size_t{3} << ((flags & 0x07) + 1) : std::size_t{0};
    };
    std::size_t at = kScreenEnd + tableSize(file[10]);
    // Skips data sub-blocks from `at`; false when the file ends first.
    // `data` counts their bytes.
    const auto skipSubBlocks = [&file, &at](std::size_t& data) {
        for (;;) {
            if (at >= file.size()) {
                return false;
            }
            const std::size_t length = file[at++];
            if (length == 0) {
                return true;
            }
            const std::size_t available = file.size() - at;
            data += length < available ? length : available;
            if (length > available) {
                at = file.size();
                return false;
            }
            at += length;
        }
    };
    for (;;) {
        if (at >= file.size()) {
            return kNothingLeft;
        }
        const std::uint8_t block = file[at];
        if (block == 0x21) {  // an extension: label, then sub-blocks
            at += 2;
            std::size_t ignored = 0;
            if (!skipSubBlocks(ignored)) {
                return kNothingLeft;
            }
        } else if (block == 0x2C) {  // the first image
            constexpr std::size_t kDescriptor = 10;
            if (at + kDescriptor > file.size()) {
                return kNothingLeft;
            }
            at += kDescriptor + tableSize(file[at + 9]) + 1;  // + the LZW code size
            std::size_t data = 0;
            if (skipSubBlocks(data)) {
                return kNone;
            }
            return data == 0 ? kNothingLeft : kCut;
        } else {
            return kNone;  // the trailer or an unknown block: the reader decides
        }
    }
}

}  // namespace

PictureDamage findPictureDamage(std::span<const std::uint8_t> file) {
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        return bmpDamage(file);
    }
    if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF) {
        return jpegDamage(file);
    }
    if (file.size() >= 6 && file[0] == 'G' && file[1] == 'I' && file[2] == 'F') {
        return gifDamage(file);
    }
    return kNone;
}

}  // namespace pixvane
