// Screens other than 24 bits and very large ones, each on an Xvfb of its own.
#include "bridge/picture_image.h"
#include "files/picture_writer.h"
#include "support/private_x_server.h"
#include "x11/screen_grabber.h"
#include "x11/xcb_handles.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pixvane {
namespace {

// Draws `pixels` (values in the server's own layout, `bytesPerPixel` each,
// least significant byte first) as one row at the top-left of the root.
void putRow(const XConnection& x, const std::vector<std::uint32_t>& pixels, int bytesPerPixel, int atX = 0,
            int atY = 0) {
    // Pads the row up to a multiple of four bytes: 5 pixels of 2 bytes is 10 bytes, giving (10 +
    // 3) / 4 * 4 = 12; 3 pixels of 4 bytes stays at 12.
    std::vector<std::uint8_t> row((pixels.size() * bytesPerPixel + 3) / 4 * 4, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (int b = 0; b < bytesPerPixel; ++b) {
            // Byte b of pixel i takes bits 8b to 8b+7, lowest byte first.
            row[i * bytesPerPixel + b] = static_cast<std::uint8_t>(pixels[i] >> (8 * b));
        }
    }
    xcb_connection_t* c = x.get();
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // No values are set on this context; it only has to exist for the put-image request.
    xcb_create_gc(c, gc, x.root(), 0, nullptr);
    // Z-pixmap at the root's own depth, so the bytes land on screen as raw pixel values.
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), gc, static_cast<std::uint16_t>(pixels.size()), 1,
                  static_cast<std::int16_t>(atX), static_cast<std::int16_t>(atY), 0, x.screen()->root_depth,
                  static_cast<std::uint32_t>(row.size()), row.data());
    xcb_free_gc(c, gc);
    // Round trip so the row is on screen before any grabber reads it.
    XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

struct DepthCase {
    const char* screen;
    int depth;
    int bytesPerPixel;
    // Raw values in the server's layout, written by putRow.
    std::vector<std::uint32_t> pixels;
    std::vector<QRgb> expected;  // worked out by hand from the channel masks
};

TEST(ScreenDepth, SixteenFifteenAndThirtyBitScreensGiveTheirTrueColours) {
    // For 15 bits, 0x4210 splits into red, green and blue of 0x10 each, and 0x10 widens to 0x84.
    // For 30 bits, the last value holds red 0x200, green 0x155 and blue 0x0FF, whose top eight
    // bits are 0x80, 0x55 and 0x3F.
    const DepthCase cases[] = {
        // 5-6-5: 0x10 in five bits widens to 0x84, 0x20 in six bits to 0x82.
        {"64x48x16",
         16,
         2,
         {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410},
         {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(0, 0, 0),
          qRgb(0x84, 0x82, 0x84)}},
        // 5-5-5.
        {"64x48x15",
         15,
         2,
         {0x7C00, 0x03E0, 0x001F, 0x4210},
         {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0x84, 0x84, 0x84)}},
        // 10-10-10: the top eight bits of each channel.
        {"64x48x30",
         30,
         4,
         {0x3FF00000, 0x000FFC00, 0x000003FF, (0x200u << 20) | (0x155u << 10) | 0x0FFu},
         {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0x80, 0x55, 0x3F)}},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.screen);
        // A separate server per case, because the depth is set by the screen string (width x
        // height x depth) when the server starts.
        PrivateXServer server(QString::fromLatin1(c.screen));
        ASSERT_TRUE(server.isReady());
        XConnection x(server.display().constData());
        ASSERT_TRUE(x.isValid());
        // Guards against the server running at a different depth than the case describes.
        ASSERT_EQ(x.screen()->root_depth, c.depth);
        // Drawn at (3,2), off the origin, so the grab has to honour the rectangle's offset.
        putRow(x, c.pixels, c.bytesPerPixel, 3, 2);

        for (const ScreenGrabber::Mode mode : {ScreenGrabber::Mode::Auto, ScreenGrabber::Mode::PlainOnly}) {
            ScreenGrabber grabber(mode, server.display().constData());
            ASSERT_TRUE(grabber.isValid());
            EXPECT_EQ(grabber.depth(), c.depth);
            QImage picture;
            // The grab covers exactly the drawn row, so picture pixel i is source pixel i.
            ASSERT_EQ(grabber.grab(QRect(3, 2, static_cast<int>(c.pixels.size()), 1), picture),
                      GrabStatus::Ok);
            for (std::size_t i = 0; i < c.expected.size(); ++i) {
                EXPECT_EQ(picture.pixel(static_cast<int>(i), 0), c.expected[i])
                    << "pixel " << i << (mode == ScreenGrabber::Mode::Auto ? " (shm)" : " (plain)");
            }
            // The whole screen, so the row stride of a 2-byte screen is exercised.
            ASSERT_EQ(grabber.grab(QRect(0, 0, 64, 48), picture), GrabStatus::Ok);
            EXPECT_EQ(picture.pixel(3, 2), c.expected[0]);
        }
    }
}

TEST(ScreenDepth, AnEightBitPaletteScreenIsRefusedNotFaked) {
    PrivateXServer server(QStringLiteral("64x48x8"));
    ASSERT_TRUE(server.isReady());
    ScreenGrabber grabber(ScreenGrabber::Mode::Auto, server.display().constData());
    // The connection is made, yet the grabber reports itself unusable at 8 bits.
    EXPECT_TRUE(grabber.isConnected());
    EXPECT_FALSE(grabber.isValid());
    EXPECT_EQ(grabber.depth(), 8);
    QImage picture(5, 5, QImage::Format_RGB32);
    // The refusal comes back as its own status rather than Ok, and grabScreen gives null.
    EXPECT_EQ(grabber.grab(QRect(0, 0, 10, 10), picture), GrabStatus::UnsupportedDepth);
    EXPECT_EQ(grabber.grabScreen(), nullptr);
}

TEST(ScreenDepth, AVeryLargeScreenIsGrabbedWholeAndSavedAsJpeg) {
    PrivateXServer server(QStringLiteral("10000x7000x24"));
    ASSERT_TRUE(server.isReady());
    XConnection x(server.display().constData());
    ASSERT_TRUE(x.isValid());
    // The three pixels are the last ones of the bottom row (x 9997 to 9999, y 6999), so the grab
    // must reach the far corner; each is 0x00RRGGBB in 4 bytes.
    putRow(x, {0x00FF0000, 0x0000FF00, 0x000000FF}, 4, 9997, 6999);

    ScreenGrabber grabber(ScreenGrabber::Mode::Auto, server.display().constData());
    ASSERT_TRUE(grabber.isValid());
    QImage screen;
    ASSERT_EQ(grabber.grab(QRect(0, 0, 10000, 7000), screen), GrabStatus::Ok);
    ASSERT_EQ(screen.size(), QSize(10000, 7000));
    EXPECT_EQ(screen.pixel(9997, 6999), qRgb(255, 0, 0));
    EXPECT_EQ(screen.pixel(9998, 6999), qRgb(0, 255, 0));
    EXPECT_EQ(screen.pixel(9999, 6999), qRgb(0, 0, 255));

    // What automatic saving does with it: the default format, JPEG.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    // The grab is converted to the writer's picture type before it is encoded as JPEG.
    const WriteOutcome outcome = writePicture(imageToPicture(screen), path, PictureFormat::Jpeg);
    ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
    QProcess identify;
    // Reads back the format, width and height with an external command, apart from the program's
    // own code.
    identify.start(QStringLiteral("/usr/bin/identify"),
                   {QStringLiteral("-format"), QStringLiteral("%m %w %h"), path});
    // Allows up to a minute for the large file.
    ASSERT_TRUE(identify.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(),
              QStringLiteral("JPEG 10000 7000"));
}

}  // namespace
}  // namespace pixvane
