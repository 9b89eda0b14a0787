#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pixvane {

// What a command line asks for.
enum class CommandVerb { Start, Capture, Record, Stop, Play, Help, Version };
enum class CaptureArea { Full, Window, Region };

struct CommandRequest {
    CommandVerb verb = CommandVerb::Start;
    CaptureArea area = CaptureArea::Full;
    // capture: empty saves where the options say, "-" writes PNG to standard
    // output; record: the recording's path, empty for the usual name; play:
    // the recording to play.
    std::string path;
    bool clipboard = false;
    int delaySeconds = 0;
    bool show = false;
};

// How a command ends, as the shell sees it.
inline constexpr int kExitDone = 0;
inline constexpr int kExitCancelled = 1;
inline constexpr int kExitFailed = 2;
inline constexpr int kExitUsage = 64;

// The longest delay accepted, a day: past it a typo is likelier than a plan.
inline constexpr int kMostDelaySeconds = 86400;

struct ParsedCommandLine {
    std::optional<CommandRequest> request;
    // Why the words are not a command, for the user; empty when they are.
    std::string error;
};

// The words after the program's name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& words);

// The words that make `request` again: what is sent to a running instance.
std::vector<std::string> commandWords(const CommandRequest& request);

// Makes the command's relative paths absolute against `folder` (the
// caller's working folder): the instance that carries it out works from
// another.
CommandRequest withAbsolutePaths(CommandRequest request, const std::string& folder);

// The internal word that starts the process holding a command's picture on
// the clipboard; never a user's command.
inline constexpr char kHoldClipboardWord[] = "--hold-clipboard";

// `pixvane --help`: the commands, their options and the exit codes.
std::string usageText();

}  // namespace pixvane
