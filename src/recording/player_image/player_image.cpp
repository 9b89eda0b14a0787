/*
 * Exposes the embedded player program as the byte range between two linked symbols, and the
 * format's default runtime block as a span.
 */
#include "recording/player_image/player_image.h"

#include "recording/format/recording_format.h"

extern "C" {
extern const std::uint8_t pixvane_player_image_begin[];
extern const std::uint8_t pixvane_player_image_end[];
}

namespace pixvane {

std::span<const std::uint8_t> playerImage() { return {pixvane_player_image_begin, pixvane_player_image_end}; }

std::span<const std::uint8_t> playerRuntime() { return defaultPlayerRuntime(); }

}  // namespace pixvane
