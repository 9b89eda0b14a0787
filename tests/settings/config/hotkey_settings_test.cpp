/*
 * Tests hotkey parsing, formatting and storage. parseHotkey and hotkeyText must round-trip every
 * accepted form, and hotkeyText gives one canonical spelling. The fixture tests check that
 * readHotkeys falls back to the kHotkeys defaults and that writeHotkeyPage appends only the
 * changed entries to [Hotkey].
 */
#include "settings/config/hotkey_settings.h"

#include "settings/config/config_folder_test.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

class HotkeySettingsTest : public ConfigFolderTest {};

// Compares all four fields, and is used here instead of ==.
bool same(const HotkeyChoice& a, const HotkeyChoice& b) {
    return a.functionKey == b.functionKey && a.shift == b.shift && a.control == b.control && a.alt == b.alt;
}

TEST(HotkeyText, WritesAndReadsEveryForm) {
    struct Case {
        const char* text;
        std::optional<HotkeyChoice> choice;
        const char* written;  // what hotkeyText gives back; nullptr: as `text`
    };
    // Accepted text is F1 to F12 after any of Shift, Ctrl (or Control) and Alt, joined by plus
    // signs, in any order, case or spacing. It is written back with modifiers in Shift, Ctrl, Alt
    // order. Refused: no key, F0 or F13, a key before a modifier, a letter key, an unknown
    // modifier, or two keys.
    const Case cases[] = {
        {"F10", HotkeyChoice{10}, nullptr},
        {"Shift+Ctrl+Alt+F12", HotkeyChoice{12, true, true, true}, nullptr},
        {"Ctrl+F1", HotkeyChoice{1, false, true, false}, nullptr},
        {" alt + shift + f5 ", HotkeyChoice{5, true, false, true}, "Shift+Alt+F5"},
        {"Control+F9", HotkeyChoice{9, false, true, false}, "Ctrl+F9"},
        {"", std::nullopt, nullptr},
        {"F0", std::nullopt, nullptr},
        {"F13", std::nullopt, nullptr},
        {"Ctrl", std::nullopt, nullptr},
        {"F5+Ctrl", std::nullopt, nullptr},
        {"Ctrl+A", std::nullopt, nullptr},
        {"Win+F4", std::nullopt, nullptr},
        {"F5+F6", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<HotkeyChoice> parsed = parseHotkey(c.text);
        ASSERT_EQ(parsed.has_value(), c.choice.has_value());
        if (parsed) {
            EXPECT_TRUE(same(*parsed, *c.choice));
            EXPECT_EQ(hotkeyText(*parsed), c.written ? c.written : c.text);
        }
    }
}

TEST_F(HotkeySettingsTest, WithoutTheSectionEveryHotkeyIsItsDefault) {
    // Ctrl+Q uses a letter key, so the stored Window hotkey is refused. Every entry, Window
    // included, reads as its kHotkeys default, and ShowCaptureWindow stays unset.
    writeConfig("[Save]\nMethod=auto\n[Hotkey]\nWindow=Ctrl+Q\n");
    const auto keys = readHotkeys(places());
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        EXPECT_TRUE(same(keys[i], kHotkeys[i].defaultKey)) << i;
    }
    EXPECT_FALSE(readShowCaptureWindow(places()).has_value());
}

TEST_F(HotkeySettingsTest, TheHotkeyPageStoresOnlyWhatChangedAndKeepsTheRest) {
    writeConfig("[Save]\nMethod=auto\nPath=/p\nMode=bmp\n");
    EXPECT_TRUE(writeHotkeyPage(places(), {}));
    EXPECT_EQ(readConfig(), "[Save]\nMethod=auto\nPath=/p\nMode=bmp\n") << "nothing changed, nothing written";

    HotkeyPageChanges changes;
    // Entry 1 is stored under the name Window, as the expected text shows. keys[0] still reads as
    // F10, its default.
    changes.keys[1] = HotkeyChoice{11, false, true, false};
    changes.showCaptureWindow = true;
    ASSERT_TRUE(writeHotkeyPage(places(), changes));
    EXPECT_EQ(readConfig(),
              "[Save]\nMethod=auto\nPath=/p\nMode=bmp\n[Hotkey]\nWindow=Ctrl+F11\nShowCaptureWindow=1\n");
    const auto keys = readHotkeys(places());
    EXPECT_TRUE(same(keys[0], HotkeyChoice{10}));
    EXPECT_TRUE(same(keys[1], HotkeyChoice{11, false, true, false}));
    EXPECT_EQ(readShowCaptureWindow(places()), true);

    HotkeyPageChanges later;
    later.keys[3] = HotkeyChoice{4, true, false, false};
    // A later write setting only keys[3] adds that key and leaves the Window line from the earlier
    // write.
    ASSERT_TRUE(writeHotkeyPage(places(), later));
    EXPECT_TRUE(same(readHotkeys(places())[1], HotkeyChoice{11, false, true, false}))
        << "the earlier choice stays";
    EXPECT_TRUE(same(readHotkeys(places())[3], HotkeyChoice{4, true, false, false}));
}

}  // namespace
}  // namespace pixvane
