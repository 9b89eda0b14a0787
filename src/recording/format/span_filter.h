#pragma once

// The reversible filter that chunks go through before zstd: every span's
// bytes are replaced by their difference from the byte three places before
// (the same colour channel of the pixel to the left); a span's first three
// bytes stay as they are. Screen content is locally smooth, so the
// differences are small numbers that zstd's entropy coding packs much
// tighter than the pixels (a noisy photograph shrinks to about half).
//
// The screen a chunk is compressed against goes through the same filter row
// by row, so that a span that repeats pixels already on the screen still
// matches them there: only the first three bytes of the span differ.
//
// Record and span headers are not filtered.

#include <cstddef>
#include <cstdint>
#include <span>

namespace pixvane {

// Filters the span bytes of the complete records in `records` in place.
// Stops quietly at the first record that does not fit.
void filterSpans(std::span<std::uint8_t> records);

// Undoes filterSpans. The records must have been checked to fit.
void unfilterSpans(std::span<std::uint8_t> records);

// `out` = `image` (rows of `rowBytes`) with each row filtered as one span.
void filterRows(std::span<const std::uint8_t> image, std::size_t rowBytes, std::span<std::uint8_t> out);

// The whole rows at the end of `pixels` (rows of `rowBytes`) that zstd's
// window can reach from a chunk compressed behind them: what writer and
// reader filter and hand to zstd as the chunk's reference: all of a screen
// of up to 32 MB (3840 x 2160 included); on a larger one the rest is out of
// reach anyway, and neither side spends time or memory on it.
std::span<const std::uint8_t> reachableRows(std::span<const std::uint8_t> pixels, std::size_t rowBytes);

}  // namespace pixvane
