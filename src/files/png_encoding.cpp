#include "files/png_encoding.h"

#include "common/large_buffer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace pixvane {

namespace {

// Qt's writer (libpng: every row tried with the five filters, one byte at
// a time, then zlib at its default level 6) took about 85 of the 125 ms of
// `pixvane capture full -o x.png` on a 1920 x 1080 desktop, half of it in
// choosing the filters. The same choice made in loops the compiler
// vectorises, and libdeflate in place of zlib, take about 45 ms there
// (under half of Qt's time in a warm loop too). Level 7 is the lowest
// whose file of the benchmark's desktop is no larger than zlib's at 6
// (45.7 against 46.3 KB; bench/README.md): 6 saves a tenth of the time
// for a file 0.7 % larger. Text on white comes out 6 % smaller, a
// photograph 0.06 % larger. 8 takes 1.3 to 2 times as long for 2 % less.
constexpr int kCompressionLevel = 7;

// IDAT chunks of up to 1 MB: a reader needs no more than that at a time,
// and the 12 bytes each costs are nothing beside it.
constexpr std::size_t kIdatChunk = std::size_t{1} << 20;

constexpr std::size_t kBytesPerPixel = 3;
constexpr int kFilterCount = 5;  // none, sub, up, average, Paeth: PNG's filter method 0

struct LargeBufferFree {
    void operator()(std::uint8_t* buffer) const noexcept { freeLargeBuffer(buffer); }
};
using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferFree>;

LargeBuffer largeBuffer(std::size_t bytes) {
    return LargeBuffer(static_cast<std::uint8_t*>(allocateLargeBuffer(bytes)));
}

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const noexcept {
        libdeflate_free_compressor(compressor);
    }
};

void appendBigEndian32(QByteArray& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    appendBigEndian32(out, static_cast<std::uint32_t>(size));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    if (size > 0) {
        out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    // The CRC covers the type and the data.
    appendBigEndian32(out, libdeflate_crc32(0, out.constData() + typeAt, size + 4));
}

void putBigEndian32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

void rgbRow(const std::uint32_t* __restrict pixels, std::size_t width, std::uint8_t* __restrict rgb) {
    for (std::size_t x = 0; x < width; ++x, rgb += kBytesPerPixel) {
        const std::uint32_t pixel = pixels[x];
        rgb[0] = static_cast<std::uint8_t>(pixel >> 16);
        rgb[1] = static_cast<std::uint8_t>(pixel >> 8);
        rgb[2] = static_cast<std::uint8_t>(pixel);
    }
}

std::int16_t magnitude(std::int16_t value) {
    const std::int16_t sign = static_cast<std::int16_t>(value >> 15);
    return static_cast<std::int16_t>((value ^ sign) - sign);
}

// The row under each filter. The loops are kept free of branches and of
// possible aliasing (hence __restrict and the Paeth predictor's choice by
// masks) so that the compiler works on many bytes at once.
void filterRow(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t size,
               std::uint8_t* __restrict none, std::uint8_t* __restrict sub, std::uint8_t* __restrict up,
               std::uint8_t* __restrict average, std::uint8_t* __restrict paeth) {
    std::memcpy(none, row, size);
    // The first pixel has nothing on its left: zeros there, which leaves
    // Paeth predicting from above.
    for (std::size_t i = 0; i < kBytesPerPixel && i < size; ++i) {
        sub[i] = row[i];
        up[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        average[i] = static_cast<std::uint8_t>(row[i] - (above[i] >> 1));
        paeth[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
    for (std::size_t i = kBytesPerPixel; i < size; ++i) {
        sub[i] = static_cast<std::uint8_t>(row[i] - row[i - kBytesPerPixel]);
    }
    for (std::size_t i = kBytesPerPixel; i < size; ++i) {
        up[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
    for (std::size_t i = kBytesPerPixel; i < size; ++i) {
        average[i] = static_cast<std::uint8_t>(row[i] - ((row[i - kBytesPerPixel] + above[i]) >> 1));
    }
    for (std::size_t i = kBytesPerPixel; i < size; ++i) {
        // Sixteen bits hold every sum here (at most 2 * 255 apart), so
        // the compiler works on eight bytes at a time.
        const std::int16_t left = row[i - kBytesPerPixel];
        const std::int16_t top = above[i];
        const std::int16_t corner = above[i - kBytesPerPixel];
        // How far the estimate left + top - corner lies from each.
        const std::int16_t toLeft = magnitude(static_cast<std::int16_t>(top - corner));
        const std::int16_t toTop = magnitude(static_cast<std::int16_t>(left - corner));
        const std::int16_t toCorner = magnitude(static_cast<std::int16_t>(left + top - 2 * corner));
        // The nearest of left, top, corner, ties in that order.
        const std::int16_t takeTop = static_cast<std::int16_t>(-(toTop < toLeft));
        const std::int16_t nearest = static_cast<std::int16_t>((top & takeTop) | (left & ~takeTop));
        const std::int16_t distance = static_cast<std::int16_t>((toTop & takeTop) | (toLeft & ~takeTop));
        const std::int16_t takeCorner = static_cast<std::int16_t>(-(toCorner < distance));
        const std::int16_t predicted =
            static_cast<std::int16_t>((corner & takeCorner) | (nearest & ~takeCorner));
        paeth[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// libpng's measure of how well a filtered row will compress: the sum of
// its bytes read as signed magnitudes. A row holds at most 3 million bytes
// (PNG pictures are refused beyond a million pixels wide), so 32 bits hold
// the sum.
std::uint32_t filteredCost(const std::uint8_t* __restrict bytes, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // A byte's magnitude as a signed byte, computed on bytes: the
        // smaller of it and its negation (128 stays 128).
        const std::uint8_t negated = static_cast<std::uint8_t>(-bytes[i]);
        sum += std::min(bytes[i], negated);
    }
    return sum;
}

}  // namespace

bool encodePng(const QImage& given, QByteArray& out) {
    if (given.isNull()) {
        return false;
    }
    try {
        const QImage picture =
            given.format() == QImage::Format_RGB32 ? given : given.convertToFormat(QImage::Format_RGB32);
        if (picture.isNull()) {
            return false;
        }
        const auto width = static_cast<std::size_t>(picture.width());
        const auto height = static_cast<std::size_t>(picture.height());
        const std::size_t rowSize = width * kBytesPerPixel;

        // Every row behind its filter's byte, as the compressed stream holds them.
        const std::size_t filteredSize = (rowSize + 1) * height;
        const LargeBuffer filtered = largeBuffer(filteredSize);
        // This row and the one above (zeros above the first), then each filter's try.
        const LargeBuffer rows = largeBuffer(rowSize * (2 + kFilterCount));
        std::uint8_t* row = rows.get();
        std::uint8_t* above = row + rowSize;
        std::uint8_t* tries[kFilterCount];
        for (int f = 0; f < kFilterCount; ++f) {
            tries[f] = above + rowSize * static_cast<std::size_t>(1 + f);
        }
        std::memset(above, 0, rowSize);
        for (std::size_t y = 0; y < height; ++y) {
            rgbRow(reinterpret_cast<const std::uint32_t*>(picture.constScanLine(static_cast<int>(y))), width,
                   row);
            filterRow(row, above, rowSize, tries[0], tries[1], tries[2], tries[3], tries[4]);
            int best = 0;
            std::uint32_t bestCost = filteredCost(tries[0], rowSize);
            for (int f = 1; f < kFilterCount; ++f) {
                const std::uint32_t cost = filteredCost(tries[f], rowSize);
                if (cost < bestCost) {
                    best = f;
                    bestCost = cost;
                }
            }
            std::uint8_t* at = filtered.get() + y * (rowSize + 1);
            at[0] = static_cast<std::uint8_t>(best);
            std::memcpy(at + 1, tries[best], rowSize);
            std::swap(row, above);
        }

        const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
            libdeflate_alloc_compressor(kCompressionLevel));
        if (!compressor) {
            return false;
        }
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredSize);
        const LargeBuffer compressed = largeBuffer(bound);
        const std::size_t compressedSize =
            libdeflate_zlib_compress(compressor.get(), filtered.get(), filteredSize, compressed.get(), bound);
        if (compressedSize == 0) {
            return false;
        }

        const std::size_t chunks = (compressedSize + kIdatChunk - 1) / kIdatChunk;
        out.reserve(out.size() + static_cast<qsizetype>(compressedSize + 12 * chunks + 128));
        static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
        out.append(kSignature, 8);
        std::uint8_t header[13] = {};
        putBigEndian32(header, static_cast<std::uint32_t>(width));
        putBigEndian32(header + 4, static_cast<std::uint32_t>(height));
        header[8] = 8;  // bits per sample
        header[9] = 2;  // RGB; compression, filter method and interlacing all 0
        appendChunk(out, "IHDR", header, sizeof header);
        // As Qt's writer did: a picture's resolution goes with it.
        if (picture.dotsPerMeterX() > 0 || picture.dotsPerMeterY() > 0) {
            std::uint8_t resolution[9] = {};
            putBigEndian32(resolution, static_cast<std::uint32_t>(std::max(0, picture.dotsPerMeterX())));
            putBigEndian32(resolution + 4, static_cast<std::uint32_t>(std::max(0, picture.dotsPerMeterY())));
            resolution[8] = 1;  // per metre
            appendChunk(out, "pHYs", resolution, sizeof resolution);
        }
        for (std::size_t at = 0; at < compressedSize; at += kIdatChunk) {
            appendChunk(out, "IDAT", compressed.get() + at, std::min(kIdatChunk, compressedSize - at));
        }
        appendChunk(out, "IEND", nullptr, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace pixvane
