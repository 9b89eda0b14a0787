/*
 * Checks the capture settings in [Advanced]. With no file, clipboard copy is off and the delay is
 * 0. Stored delays are trimmed; above 10 they read as 10, and negative or non-numeric values read
 * as 0.
 */
#include "settings/config/capture_settings.h"

#include "settings/config/config_folder_test.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

class CaptureSettingsTest : public ConfigFolderTest {};

TEST_F(CaptureSettingsTest, OffAndNoDelayUnlessStoredAndTheDelayStaysInItsRange) {
    EXPECT_FALSE(readCopyToClipboard(places()));
    EXPECT_EQ(readCaptureDelaySeconds(places()), 0);
    struct Case {
        const char* stored;
        int delay;
    };
    for (const Case c :
         {Case{"3", 3}, Case{" 10 ", 10}, Case{"11", 10}, Case{"-2", 0}, Case{"2s", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.stored);
        writeConfig(std::string("[Advanced]\nCaptureDelay=") + c.stored + "\n");
        EXPECT_EQ(readCaptureDelaySeconds(places()), c.delay);
    }
    writeConfig("[Save]\nMethod=\n");
    // A nullopt argument leaves that setting as it is. Writing only the clipboard flag appends
    // CopyToClipboard=1, and later writes of the delay or of annotate-after-region keep the
    // others.
    ASSERT_TRUE(writeCaptureSettings(places(), true, std::nullopt));
    EXPECT_EQ(readConfig(), "[Save]\nMethod=\n[Advanced]\nCopyToClipboard=1\n");
    EXPECT_TRUE(readCopyToClipboard(places()));
    ASSERT_TRUE(writeCaptureSettings(places(), std::nullopt, 4));
    EXPECT_EQ(readCaptureDelaySeconds(places()), 4);
    EXPECT_TRUE(readCopyToClipboard(places()));
    EXPECT_FALSE(readAnnotateAfterRegion(places()));
    ASSERT_TRUE(writeCaptureSettings(places(), std::nullopt, std::nullopt, true));
    EXPECT_TRUE(readAnnotateAfterRegion(places()));
    EXPECT_EQ(readCaptureDelaySeconds(places()), 4);
}

}  // namespace
}  // namespace pixvane
