/*
 * Checks that playerImage() returns exactly the bytes of the built player executable. It then
 * writes a one-screen recording onto that image in memory with RecordingWriter and reads it back
 * with RecordingReader. This shows that the reader finds the recording even behind a player that
 * holds the section marker itself.
 */
#include "recording/player_image/player_image.h"

#include "recording/format/byte_sink.h"
#include "recording/format/recording_reader.h"
#include "recording/format/recording_writer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace pixvane {
namespace {

TEST(PlayerImage, IsTheBuiltPlayerAndARecordingMadeWithItIsFound) {
    QFile player(QStringLiteral(PIXVANE_PLAYER_EXECUTABLE));
    ASSERT_TRUE(player.open(QIODevice::ReadOnly));
    const QByteArray built = player.readAll();
    const std::span<const std::uint8_t> image = playerImage();
    // A size mismatch stops the test here, before std::equal would read past the end of the
    // shorter buffer.
    ASSERT_EQ(image.size(), static_cast<std::size_t>(built.size()));
    EXPECT_TRUE(
        std::equal(image.begin(), image.end(), reinterpret_cast<const std::uint8_t*>(built.constData())));
    // The player holds the section marker itself (the reader's own constant):
    // the data must be found from the end of the file regardless.
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    EXPECT_NE(bytes.find(recording::kSectionMarker), std::string_view::npos);

    MemorySink sink;
    RecordingWriter writer(sink);
    ASSERT_EQ(writer.start(image, 8, 4), RecordingError::None);
    // 8 × 4 pixels at three bytes each is 96 bytes, every one 0x5a, so any byte lost or shifted in
    // the round trip shows.
    std::vector<std::uint8_t> screen(8 * 4 * 3, 0x5a);
    ASSERT_EQ(writer.addScreen(screen.data(), {3, 2}, [] { return 40; }), RecordingError::None);
    ASSERT_EQ(writer.finish(playerRuntime()), RecordingError::None);

    RecordingReader reader;
    ASSERT_EQ(reader.open(sink.bytes()), ReadError::None);
    EXPECT_EQ(reader.width(), 8);
    EXPECT_EQ(reader.height(), 4);
    const std::optional<FrameRecord> record = reader.nextRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->time, 40);
    // After nextRecord(), the reader's pixels hold that first screen.
    EXPECT_TRUE(
        std::all_of(reader.pixels().begin(), reader.pixels().end(), [](auto b) { return b == 0x5a; }));
}

}  // namespace
}  // namespace pixvane
