#include "cli/command_line.h"
#include "common/whole_file.h"
#include "instance/instance_client.h"
#include "launcher/app_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// A plain start while an instance runs only asks it to come forward.
bool bringRunningForward() {
    constexpr int kSendMilliseconds = 2000;
    int raw = -1;
    if (pixvane::reachInstance(pixvane::instanceSocketPath(), raw) != pixvane::InstanceReach::Reached) {
        return false;  // the application looks again, and says why when it must
    }
    const pixvane::FileDescriptor fd(raw);
    return pixvane::sendAllBytes(fd.get(), pixvane::encodeRequest(pixvane::InstanceRequest{}),
                                 kSendMilliseconds);
}

// Standard descriptors the caller left closed would be taken by the next
// file or socket this process opens, and a picture meant for the shell
// written into it: /dev/null holds their places. True when standard output
// was among them.
bool holdClosedStandardDescriptors() {
    bool outputClosed = false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        outputClosed = outputClosed || fd == STDOUT_FILENO;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    return outputClosed;
}

}  // namespace

// Everything a command needs when an instance runs is here, and none of the
// toolkit: starting a program that links Qt costs several times what the
// whole exchange with the instance does.
int main(int argc, char** argv) {
    const bool outputClosed = holdClosedStandardDescriptors();
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 1 && words[0] == pixvane::kHoldClipboardWord) {
        return pixvane::runApplication(argc, argv);
    }
    const pixvane::ParsedCommandLine parsed = pixvane::parseCommandLine(words);
    if (!parsed.request) {
        std::fprintf(stderr, "pixvane: %s\n\n%s", parsed.error.c_str(), pixvane::usageText().c_str());
        return pixvane::kExitUsage;
    }
    if (outputClosed && parsed.request->verb == pixvane::CommandVerb::Capture &&
        parsed.request->path == "-") {
        std::fputs("pixvane: 标准输出已关闭，图片无处可写。\n", stderr);
        return pixvane::kExitFailed;
    }
    std::error_code noFolder;
    const pixvane::CommandRequest request =
        pixvane::withAbsolutePaths(*parsed.request, std::filesystem::current_path(noFolder).string());
    switch (request.verb) {
        case pixvane::CommandVerb::Help:
            std::fputs(pixvane::usageText().c_str(), stdout);
            return pixvane::kExitDone;
        case pixvane::CommandVerb::Version:
            std::puts("pixvane " PIXVANE_VERSION);
            return pixvane::kExitDone;
        case pixvane::CommandVerb::Start:
            if (bringRunningForward()) {
                return pixvane::kExitDone;
            }
            break;
        default:
            if (const std::optional<pixvane::InstanceAnswer> answer =
                    pixvane::askInstance(pixvane::instanceSocketPath(),
                                         pixvane::InstanceRequest{pixvane::commandWords(request)})) {
                return pixvane::printAnswer(*answer);
            }
            break;
    }
    // Nothing runs that could do it: the application, in this process.
    return pixvane::runApplication(argc, argv);
}
