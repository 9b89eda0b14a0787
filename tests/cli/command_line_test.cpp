/*
 * Checks how the command line's words become a request: the verb, the capture area, an output
 * path, the clipboard and show flags, and a delay in seconds. Each accepted request is turned back
 * into words with commandWords and parsed again, and the new words must match the first. Wrong
 * usage must give no request and a non-empty error. The help text must name each command, each
 * spelling of an option and each exit code, and withAbsolutePaths must join relative paths to a
 * working folder.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using Words = std::vector<std::string>;

TEST(CommandLine, WellFormedCommandsSayWhatTheyAskFor) {
    struct Case {
        Words words;
        CommandVerb verb;
        CaptureArea area;
        std::string path;
        bool clipboard;
        int delay;
        bool show;
    };
    // No words means Start; a path beginning with a dash, as for play, is taken as the file.
    const Case cases[] = {
        {{}, CommandVerb::Start, CaptureArea::Full, "", false, 0, false},
        {{"--help"}, CommandVerb::Help, CaptureArea::Full, "", false, 0, false},
        {{"--version"}, CommandVerb::Version, CaptureArea::Full, "", false, 0, false},
        {{"capture", "full"}, CommandVerb::Capture, CaptureArea::Full, "", false, 0, false},
        {{"capture", "window", "-o", "-"}, CommandVerb::Capture, CaptureArea::Window, "-", false, 0, false},
        {{"capture", "region", "-c", "-d", "3", "--show", "-o", "a b.png"},
         CommandVerb::Capture,
         CaptureArea::Region,
         "a b.png",
         true,
         3,
         true},
        {{"capture", "full", "--output", "x.bmp", "--delay", "0", "--clipboard"},
         CommandVerb::Capture,
         CaptureArea::Full,
         "x.bmp",
         true,
         0,
         false},
        {{"record"}, CommandVerb::Record, CaptureArea::Full, "", false, 0, false},
        {{"record", "-o", "/tmp/r.exe"},
         CommandVerb::Record,
         CaptureArea::Full,
         "/tmp/r.exe",
         false,
         0,
         false},
        {{"stop"}, CommandVerb::Stop, CaptureArea::Full, "", false, 0, false},
        {{"play", "-rec.exe"}, CommandVerb::Play, CaptureArea::Full, "-rec.exe", false, 0, false},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parseCommandLine(c.words);
        SCOPED_TRACE(testing::PrintToString(c.words));
        ASSERT_TRUE(parsed.request) << parsed.error;
        const CommandRequest& r = *parsed.request;
        EXPECT_EQ(r.verb, c.verb);
        EXPECT_EQ(r.area, c.area);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.clipboard, c.clipboard);
        EXPECT_EQ(r.delaySeconds, c.delay);
        EXPECT_EQ(r.show, c.show);
        // What goes to a running instance means the same there.
        const ParsedCommandLine again = parseCommandLine(commandWords(r));
        ASSERT_TRUE(again.request);
        EXPECT_EQ(commandWords(*again.request), commandWords(r));
    }
}

TEST(CommandLine, WrongUsageIsToldNotGuessed) {
    // A missing or unknown area, an option without its value or with an empty one, a repeated
    // option, a delay that is negative, has a suffix, is 86401 or overflows, unknown options,
    // extra or missing arguments, an unknown verb, and options with no verb.
    const Words cases[] = {
        {"capture"},
        {"capture", "screen"},
        {"capture", "full", "-o"},
        {"capture", "full", "-o", ""},
        {"capture", "full", "-o", "a.png", "-o", "b.png"},
        {"capture", "full", "-d", "-1"},
        {"capture", "full", "-d", "2s"},
        {"capture", "full", "-d", "86401"},
        {"capture", "full", "-d", "99999999999999999999"},
        {"capture", "full", "-x"},
        {"record", "extra"},
        {"record", "-o"},
        {"stop", "now"},
        {"play"},
        {"play", "a", "b"},
        {"shoot"},
        {"-o", "x.png"},
    };
    for (const Words& words : cases) {
        SCOPED_TRACE(testing::PrintToString(words));
        const ParsedCommandLine parsed = parseCommandLine(words);
        EXPECT_FALSE(parsed.request);
        EXPECT_FALSE(parsed.error.empty());
    }
}

// `option` stands in `text` as a word of its own, not inside a longer one
// ("-c" inside "--clipboard").
bool mentions(const std::string& text, const std::string& option) {
    // Space, comma, pipe, both brackets and newline separate words in the help.
    const auto boundary = [](char c) {
        return std::string_view(" ,|[]\n").find(c) != std::string_view::npos;
    };
    // Every occurrence is tried, stepping one past the last match: "-c" is found inside
    // "--clipboard" after a '-', which is no boundary, so that match is skipped.
    for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const std::size_t end = at + option.size();
        if ((at == 0 || boundary(text[at - 1])) && (end == text.size() || boundary(text[end]))) {
            return true;
        }
    }
    return false;
}

TEST(CommandLine, TheHelpNamesEveryCommandOptionAndExitCode) {
    const std::string help = usageText();
    for (const char* word : {"capture full|window|region", "record", "stop", "play FILE", "-o -", "\n  0 ",
                             "\n  1 ", "\n  2 ", "\n  64 "}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    // Every spelling the command line takes is in the help.
    const std::pair<std::vector<std::string>, std::string> accepted[] = {
        {{"capture", "full", "-o", "x.png"}, "-o"},
        {{"capture", "full", "--output", "x.png"}, "--output"},
        {{"capture", "full", "-c"}, "-c"},
        {{"capture", "full", "--clipboard"}, "--clipboard"},
        {{"capture", "full", "-d", "1"}, "-d"},
        {{"capture", "full", "--delay", "1"}, "--delay"},
        {{"capture", "full", "--show"}, "--show"},
        {{"record", "--output", "r.exe"}, "--output"},
        {{"-h"}, "-h"},
        {{"--help"}, "--help"},
        {{"-V"}, "-V"},
        {{"--version"}, "--version"},
    };
    for (const auto& [words, option] : accepted) {
        // Each spelling must be accepted by the parser as well as named in the help.
        EXPECT_TRUE(parseCommandLine(words).request) << option;
        EXPECT_TRUE(mentions(help, option)) << option;
    }
    // The program writes the word for recording one way everywhere.
    EXPECT_EQ(help.find("录像"), std::string::npos);
    EXPECT_NE(help.find("录象"), std::string::npos);
}

TEST(CommandLine, FilePathsAreMadeAbsoluteForTheInstance) {
    struct Case {
        std::vector<std::string> words;
        std::string folder;
        std::string path;
    };
    // A relative path is joined to the folder without doubling a trailing slash, and ".." is kept
    // as written; absolute paths, "-" and an empty path stay as they are, and an empty folder
    // leaves the path relative.
    const Case cases[] = {
        {{"capture", "full", "-o", "a.png"}, "/home/u", "/home/u/a.png"},
        {{"capture", "full", "-o", "../a.png"}, "/home/u/", "/home/u/../a.png"},
        {{"capture", "full", "-o", "/tmp/a.png"}, "/home/u", "/tmp/a.png"},
        {{"capture", "full", "-o", "-"}, "/home/u", "-"},
        {{"capture", "full"}, "/home/u", ""},
        {{"record", "-o", "r.exe"}, "/home/u", "/home/u/r.exe"},
        {{"play", "r.exe"}, "/", "/r.exe"},
        // No working folder to be had: left for the instance to refuse.
        {{"play", "r.exe"}, "", "r.exe"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parseCommandLine(c.words);
        ASSERT_TRUE(parsed.request) << parsed.error;
        EXPECT_EQ(withAbsolutePaths(*parsed.request, c.folder).path, c.path)
            << c.words.back() << " in " << c.folder;
    }
}

}  // namespace
}  // namespace pixvane
