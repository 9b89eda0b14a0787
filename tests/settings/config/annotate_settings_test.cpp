/*
 * Tests reading and writing the annotation choices kept in config.ini. Each case writes a config
 * text through the ConfigFolderTest helpers, then compares what readAnnotateChoices returns with
 * an expected AnnotateChoices. The write tests pass the old and the new choices to
 * writeAnnotateChoices and then check both the exact file text and that it reads back the same.
 */
#include "settings/config/annotate_settings.h"

#include "settings/config/config_folder_test.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

class AnnotateSettingsTest : public ConfigFolderTest {};

TEST_F(AnnotateSettingsTest, WhatIsStoredIsReadWhenItMakesSense) {
    struct Case {
        const char* stored;
        AnnotateChoices read;
    };
    // Rows give tool, colour, width and per-tool choices. Tool and colour are trimmed and
    // lower-cased, so "#FF8000" reads as "#ff8000". Width 64 is kept while 0 and 65 are refused,
    // and a refused value leaves the whole row at its defaults.
    const Case cases[] = {
        {"", {}},
        {"[Annotate]\nTool=Arrow\nColour=#FF8000\nWidth=5\n", {"arrow", "#ff8000", 5, {}}},
        {"[Annotate]\nTool= text \nColour= #00ff00 \nWidth= 64 \n", {"text", "#00ff00", 64, {}}},
        // A colour or width that is not one is as good as none.
        {"[Annotate]\nColour=red\nWidth=0\n", {}},
        {"[Annotate]\nColour=#12345\nWidth=65\n", {}},
        {"[Annotate]\nColour=#1234567\nWidth=3px\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeConfig(c.stored);
        EXPECT_EQ(readAnnotateChoices(places()), c.read);
    }
}

TEST_F(AnnotateSettingsTest, EachToolKeepsItsOwnColourAndWidth) {
    writeConfig(
        "[Annotate]\nColour=#00ff00\nHighlighterColour=#FFDC00\nHighlighterWidth=16\nArrowWidth=65\n"
        "TextSize=48\nTextColour=blue\nNumberWidth=4\n");
    // Only the tools named in the list come back in read.tools. The arrow is named, but
    // ArrowWidth=65 is out of range and it has no colour key, so it is absent.
    const AnnotateChoices read = readAnnotateChoices(places(), {"arrow", "highlighter", "text", "number"});
    EXPECT_EQ(read.colour, "#00ff00") << "the older key, still read";
    const std::map<std::string, ToolChoice> tools{
        {"highlighter", {"#ffdc00", 16}},
        {"text", {"", 48}},  // a size beyond a line's widest
        {"number", {"", 4}},
    };
    EXPECT_EQ(read.tools, tools) << "a width out of range and a colour that is none are not read";

    AnnotateChoices now = read;
    now.tools["highlighter"].width = 20;
    now.tools["pen"] = {"#123456", 0};
    // The read-back shows the changed highlighter width and the new pen entry, whose width of 0
    // reads back as 0.
    ASSERT_TRUE(writeAnnotateChoices(places(), read, now));
    EXPECT_EQ(readAnnotateChoices(places(), {"highlighter", "pen"}).tools,
              (std::map<std::string, ToolChoice>{{"highlighter", {"#ffdc00", 20}}, {"pen", {"#123456", 0}}}));
}

TEST_F(AnnotateSettingsTest, OnlyWhatChangedIsWrittenAndNothingWhenNothingDid) {
    writeConfig("[Save]\nMethod=auto\n");
    const AnnotateChoices before{"arrow", "#e61e1e", 3, {}};
    // With the old and new choices equal nothing is written. Changing only the width then appends
    // a new [Annotate] section holding just Width=6.
    ASSERT_TRUE(writeAnnotateChoices(places(), before, before));
    EXPECT_EQ(readConfig(), "[Save]\nMethod=auto\n");

    AnnotateChoices now = before;
    now.width = 6;
    ASSERT_TRUE(writeAnnotateChoices(places(), before, now));
    EXPECT_EQ(readConfig(), "[Save]\nMethod=auto\n[Annotate]\nWidth=6\n");

    const AnnotateChoices later{"pen", "#00ff00", 6, {}};
    ASSERT_TRUE(writeAnnotateChoices(places(), now, later));
    EXPECT_EQ(readAnnotateChoices(places()), later);
}

}  // namespace
}  // namespace pixvane
