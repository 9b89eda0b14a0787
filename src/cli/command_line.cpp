/*
 * Turns the words after the program's name into a CommandRequest, and back again.
 * parseCommandLine() checks the first word and hands capture to parseCapture(), which reads the
 * area and then options in any order. Each failure returns no request and a message for the user.
 * commandWords() rebuilds words that parse to the same request, which is what a running instance
 * receives. withAbsolutePaths() is applied first, because that instance works from another folder.
 */
#include "cli/command_line.h"

#include <charconv>

namespace pixvane {

namespace {

// Every parse failure takes this shape: no request, and a reason.
ParsedCommandLine usageError(const std::string& why) { return {std::nullopt, why}; }

// The whole text must be a number: from_chars takes a leading minus but not a plus or spaces. So
// "-3" parses but fails the range, "5s" stops early, and "86401" passes the limit. `seconds` may
// already be written when false comes back; the caller then drops the request.
bool parseSeconds(const std::string& text, int& seconds) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    return error == std::errc() && stop == end && seconds >= 0 && seconds <= kMostDelaySeconds;
}

ParsedCommandLine parseCapture(const std::vector<std::string>& words) {
    CommandRequest request;
    request.verb = CommandVerb::Capture;
    if (words.size() < 2) {
        return usageError("capture 需要 full、window 或 region");
    }
    const std::string& area = words[1];
    if (area == "full") {
        request.area = CaptureArea::Full;
    } else if (area == "window") {
        request.area = CaptureArea::Window;
    } else if (area == "region") {
        request.area = CaptureArea::Region;
    } else {
        return usageError("未知的截图方式：" + area);
    }
    bool hasOutput = false;
    // Options follow the area in any order. -o may come only once, a repeated -d keeps the last
    // value, and -c and --show may repeat.
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool takesValue = word == "-o" || word == "--output" || word == "-d" || word == "--delay";
        // This runs before any ++i, so the value read below always exists; "capture full -d" ends
        // here.
        if (takesValue && i + 1 >= words.size()) {
            return usageError(word + " 后面缺少值");
        }
        if (word == "-o" || word == "--output") {
            if (hasOutput) {
                return usageError("-o 只能给一次");
            }
            hasOutput = true;
            // A path of "-" is kept as it is and means standard output.
            request.path = words[++i];
            if (request.path.empty()) {
                return usageError("-o 后面缺少文件名");
            }
        } else if (word == "-d" || word == "--delay") {
            if (!parseSeconds(words[++i], request.delaySeconds)) {
                return usageError("-d 需要 0 到 86400 之间的整秒数");
            }
        } else if (word == "-c" || word == "--clipboard") {
            request.clipboard = true;
        } else if (word == "--show") {
            request.show = true;
        } else {
            return usageError("未知的选项：" + word);
        }
    }
    return {request, {}};
}

}  // namespace

// No words at all means a plain start, with no error.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& words) {
    if (words.empty()) {
        return {CommandRequest{}, {}};
    }
    const std::string& verb = words[0];
    CommandRequest request;
    if (verb == "--help" || verb == "-h" || verb == "help") {
        request.verb = CommandVerb::Help;
        return {request, {}};
    }
    if (verb == "--version" || verb == "-V") {
        request.verb = CommandVerb::Version;
        return {request, {}};
    }
    if (verb == "capture") {
        return parseCapture(words);
    }
    if (verb == "record") {
        request.verb = CommandVerb::Record;
        // Only zero or exactly two more words are accepted; "record -o" alone, or with an empty
        // name, is a usage error.
        if (words.size() == 3 && (words[1] == "-o" || words[1] == "--output") && !words[2].empty()) {
            request.path = words[2];
            return {request, {}};
        }
        if (words.size() == 1) {
            return {request, {}};
        }
        return usageError("record 只接受 -o FILE");
    }
    if (verb == "stop") {
        request.verb = CommandVerb::Stop;
        return words.size() == 1 ? ParsedCommandLine{request, {}} : usageError("stop 不接受参数");
    }
    if (verb == "play") {
        request.verb = CommandVerb::Play;
        if (words.size() != 2 || words[1].empty()) {
            return usageError("play 需要一个录象文件");
        }
        request.path = words[1];
        return {request, {}};
    }
    return usageError("未知的命令：" + verb);
}

// Works as the inverse of parseCommandLine, in a fixed order. A zero delay and false flags are
// left out because they are the parse defaults, so the words read back to an equal request.
std::vector<std::string> commandWords(const CommandRequest& request) {
    switch (request.verb) {
        case CommandVerb::Start:
            return {};
        case CommandVerb::Help:
            return {"--help"};
        case CommandVerb::Version:
            return {"--version"};
        case CommandVerb::Stop:
            return {"stop"};
        case CommandVerb::Play:
            return {"play", request.path};
        case CommandVerb::Record:
            return request.path.empty() ? std::vector<std::string>{"record"}
                                        : std::vector<std::string>{"record", "-o", request.path};
        case CommandVerb::Capture:
            break;
    }
    // Any area that is neither Full nor Window is written as region.
    std::vector<std::string> words{"capture", request.area == CaptureArea::Full     ? "full"
                                              : request.area == CaptureArea::Window ? "window"
                                                                                    : "region"};
    if (!request.path.empty()) {
        words.insert(words.end(), {"-o", request.path});
    }
    if (request.clipboard) {
        words.emplace_back("-c");
    }
    if (request.delaySeconds > 0) {
        words.insert(words.end(), {"-d", std::to_string(request.delaySeconds)});
    }
    if (request.show) {
        words.emplace_back("--show");
    }
    return words;
}

// Only the file paths of capture, record and play change, and capture's "-" names standard output
// rather than a file. With folder "/tmp/work", "shot.png" becomes "/tmp/work/shot.png". A folder
// that already ends in a slash gets no second one. An empty folder or an absolute path leaves the
// request as it was.
CommandRequest withAbsolutePaths(CommandRequest request, const std::string& folder) {
    const bool hasFile = (request.verb == CommandVerb::Capture && request.path != "-") ||
                         request.verb == CommandVerb::Record || request.verb == CommandVerb::Play;
    if (hasFile && !folder.empty() && !request.path.empty() && request.path.front() != '/') {
        request.path = folder + (folder.ends_with('/') ? "" : "/") + request.path;
    }
    return request;
}

// The exit codes listed are those of kExitDone, kExitCancelled, kExitFailed and kExitUsage, and
// the delay range is kMostDelaySeconds.
std::string usageText() {
    return "用法：\n"
           "  pixvane                          启动，或把已在运行的 Pixvane 调到前面\n"
           "  pixvane capture full|window|region [-o FILE|-] [-c] [-d SECONDS] [--show]\n"
           "                                   截图：全屏、活动窗口或选定区域\n"
           "      -o, --output FILE\n"
           "                 按 FILE 的扩展名保存：bmp jpg tiff png ppm pgm pbm pcx pics sgi\n"
           "                 （也认 jpeg jpe tif dib pict pct rgb bw）\n"
           "      -o -       把 PNG 写到标准输出\n"
           "                 不给 -o：按“选项”的设置自动保存，或放进主窗口等待手动保存\n"
           "      -c, --clipboard\n"
           "                 同时复制到剪贴板（命令结束后仍然保留）\n"
           "      -d, --delay SECONDS\n"
           "                 先等待这么多秒（0 到 86400）\n"
           "      --show     截图后显示主窗口\n"
           "  pixvane record [-o FILE]         开始录象；不给 -o 时存进录象文件夹，以日期和时间命名\n"
           "  pixvane stop                     停止录象，录象文件完成后返回\n"
           "  pixvane play FILE                播放录象\n"
           "  pixvane -h, --help | -V, --version\n"
           "\n"
           "保存的文件路径打印在标准输出上，一行。\n"
           "Pixvane 已在运行时，命令由它执行，依次排队；否则由一个不显示主窗口的短暂进程执行。\n"
           "\n"
           "退出码：\n"
           "  0   完成\n"
           "  1   取消（在选区上按右键或 Esc）\n"
           "  2   失败，原因写在标准错误上\n"
           "  64  用法错误\n";
}

}  // namespace pixvane
