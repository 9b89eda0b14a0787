// The structure checks that tell a cut picture file from a whole one. The
// files are built byte by byte: only their structure matters here, and these
// are the bytes an attacker would write too (run under ASan/UBSan).
#include "common/picture_damage.h"

#include "common/little_endian.h"
#include "common/picture_bytes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace pixvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = PictureDamage::Kind;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A BMP with a 40-byte header: `height` negative for top-down rows,
// `pixels` bytes of pixel data after `offset` (54 when 0).
Bytes bmp(int width, int height, int bits, std::size_t pixels, std::uint32_t compression = 0,
          std::uint32_t offset = 0) {
    Bytes file(54 + pixels, 0x40);
    file[0] = 'B';
    file[1] = 'M';
    writeLe32(&file[2], static_cast<std::uint32_t>(file.size()));
    writeLe32(&file[10], offset == 0 ? 54 : offset);
    writeLe32(&file[14], 40);
    writeLe32(&file[18], static_cast<std::uint32_t>(width));
    writeLe32(&file[22], static_cast<std::uint32_t>(height));
    writeLe16(&file[26], 1);
    writeLe16(&file[28], static_cast<std::uint16_t>(bits));
    writeLe32(&file[30], compression);
    return file;
}

// A JPEG segment: marker, big-endian length, body.
Bytes segment(std::uint8_t marker, const Bytes& body) {
    const std::size_t length = body.size() + 2;
    return Bytes{0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)} +
           body;
}

const Bytes kSoi{0xFF, 0xD8};
const Bytes kEoi{0xFF, 0xD9};
// Scan data with a stuffed 0xFF 0x00 and a restart marker, as encoders write.
const Bytes kScanData{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0x78};

Bytes jpegHeaders(const Bytes& extra = {}) {
    return kSoi + segment(0xE0, Bytes(14, 1)) + extra + segment(0xDB, Bytes(65, 2)) +
           segment(0xC0, Bytes(15, 3)) + segment(0xC4, Bytes(30, 4)) + segment(0xDA, Bytes(10, 5));
}

// A GIF without a global colour table, holding one image whose data comes in
// the sub-blocks given.
Bytes gif(const std::vector<Bytes>& subBlocks, const Bytes& before = {}) {
    Bytes file{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x00, 0, 0};
    file = file + before + Bytes{0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0x00, 2};
    for (const Bytes& block : subBlocks) {
        file = file + Bytes{static_cast<std::uint8_t>(block.size())} + block;
    }
    return file + Bytes{0x00, 0x3B};
}

TEST(PictureDamage, TellsWholeCutAndEmptyFilesApart) {
    const Bytes wholeJpeg = jpegHeaders() + kScanData + kEoi;
    // A thumbnail inside the EXIF segment carries its own end marker; it
    // must not pass for the end of the picture.
    const Bytes exif = segment(0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0} + kSoi + Bytes(20, 9) + kEoi);
    const Bytes wholeGif = gif({Bytes(5, 7), Bytes(3, 8)});
    const Bytes extension{0x21, 0xF9, 4, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        Bytes file;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"whole 24-bit BMP", bmp(5, 3, 24, 3 * 16), Kind::None},
        {"whole top-down BMP", bmp(5, -3, 24, 3 * 16), Kind::None},
        {"whole 1-bit BMP", bmp(33, 2, 1, 2 * 8), Kind::None},
        {"BMP with a byte more than its rows", bmp(5, 3, 24, 3 * 16 + 1), Kind::None},
        {"BMP one byte short", bmp(5, 3, 24, 3 * 16 - 1), Kind::Cut},
        {"BMP without a whole row", bmp(100, -4000, 24, 299), Kind::NothingLeft},
        {"BMP whose pixels start past its end", bmp(10, 10, 24, 320, 0, 0x7FFFFFFF), Kind::NothingLeft},
        {"BMP whose pixels start at its end", bmp(10, 10, 24, 0), Kind::NothingLeft},
        // Run-length coded rows end where their codes say: not judged.
        {"RLE BMP", bmp(100, 100, 8, 10, 1), Kind::None},
        {"BMP of absurd width", bmp(0x7FFFFFFF, 1, 32, 100), Kind::NothingLeft},
        {"BMP cut in its header", cut(bmp(5, 3, 24, 48), 16), Kind::NothingLeft},
        {"BMP cut before its pixel offset", cut(bmp(5, 3, 24, 48), 12), Kind::None},
        {"whole JPEG", wholeJpeg, Kind::None},
        {"whole JPEG with a thumbnail", jpegHeaders(exif) + kScanData + kEoi, Kind::None},
        {"JPEG cut in its scan", cut(wholeJpeg, wholeJpeg.size() - 3), Kind::Cut},
        {"JPEG with a thumbnail, cut in its scan", jpegHeaders(exif) + kScanData, Kind::Cut},
        {"JPEG cut where its scan starts", jpegHeaders(), Kind::NothingLeft},
        {"JPEG cut in its headers", cut(wholeJpeg, 40), Kind::NothingLeft},
        {"JPEG cut in a length", cut(wholeJpeg, 21), Kind::NothingLeft},
        {"whole GIF", wholeGif, Kind::None},
        {"whole GIF after an extension", gif({Bytes(5, 7)}, extension), Kind::None},
        {"GIF cut in its image data", cut(wholeGif, wholeGif.size() - 4), Kind::Cut},
        {"GIF cut before its image data", cut(wholeGif, 25), Kind::NothingLeft},
        {"GIF cut in an extension", cut(gif({Bytes(5, 7)}, extension), 17), Kind::NothingLeft},
        {"GIF of a screen only", cut(wholeGif, 13), Kind::NothingLeft},
        {"PNG (not judged)", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}, Kind::None},
        {"nothing", Bytes{}, Kind::None},
        {"one byte", Bytes{'B'}, Kind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findPictureDamage(c.file).kind, c.kind);
    }
}

TEST(PictureDamage, ACutBmpSaysWhichRowsItHoldsWhole) {
    struct Case {
        const char* what;
        Bytes file;
        int wholeRows, rows;
        bool atBottom;
    };
    const Case cases[] = {
        // Rows of 5 pixels at 24 bits: 16 bytes with padding.
        {"bottom-up, two of three rows and a piece", bmp(5, 3, 24, 2 * 16 + 5), 2, 3, true},
        {"top-down, one row of 4000", bmp(100, -4000, 24, 300), 1, 4000, false},
        // 8 bits a pixel, 7 wide: rows of 8 bytes.
        {"8-bit, five rows of nine", bmp(7, 9, 8, 5 * 8 + 7), 5, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureDamage damage = findPictureDamage(c.file);
        EXPECT_EQ(damage.kind, Kind::Cut);
        EXPECT_EQ(damage.wholeRows, c.wholeRows);
        EXPECT_EQ(damage.rows, c.rows);
        EXPECT_EQ(damage.wholeRowsAtBottom, c.atBottom);
    }
}

TEST(PictureDamage, EveryCutOfAFileIsReadWithinItsBytes) {
    // Each length of each kind of file: under ASan any read past the end is
    // caught, and no cut of a whole file may pass for whole where its last
    // byte mattered.
    struct File {
        Bytes whole;
        std::size_t needless;  // bytes at the end without which the picture is still whole
    };
    const File files[] = {
        {jpegHeaders() + kScanData + kEoi, 0},
        {gif({Bytes(5, 7), Bytes(3, 8)}), 1},  // the trailer
        {bmp(5, 3, 24, 48), 0},
    };
    for (const auto& [whole, needless] : files) {
        ASSERT_EQ(findPictureDamage(whole).kind, Kind::None);
        for (std::size_t size = 0; size < whole.size() - needless; ++size) {
            SCOPED_TRACE(testing::Message() << "first " << size << " of " << whole.size() << " bytes");
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            const Kind kind = findPictureDamage(part).kind;
            // Below the smallest header the reader itself refuses the file.
            if (size >= 14) {
                EXPECT_NE(kind, Kind::None);
            }
        }
    }
}

}  // namespace
}  // namespace pixvane
