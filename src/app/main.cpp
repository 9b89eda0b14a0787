#include "app/clipboard_holder.h"
#include "app/command_process.h"
#include "cli/command_line.h"
#include "platform/platform_loader.h"
#include "platform/program_directory.h"
#include "platform/single_instance.h"
#include "texts/chinese_texts.h"
#include "x11/x11_backend.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::unique_ptr<pixvane::LoadedPlatform> loadThisPlatform() {
    return pixvane::loadPlatform({{pixvane::DesktopSession::X11, pixvane::makeX11Backend}},
                                 QProcessEnvironment::systemEnvironment());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const bool holdsClipboard = words.size() == 1 && words[0] == pixvane::kHoldClipboardWord;
    const pixvane::ParsedCommandLine parsed = holdsClipboard
                                                  ? pixvane::ParsedCommandLine{pixvane::CommandRequest{}, {}}
                                                  : pixvane::parseCommandLine(words);
    if (!parsed.request) {
        std::fprintf(stderr, "pixvane: %s\n\n%s", parsed.error.c_str(), pixvane::usageText().c_str());
        return pixvane::kExitUsage;
    }
    const pixvane::CommandRequest request = pixvane::withAbsolutePaths(*parsed.request);
    if (request.verb == pixvane::CommandVerb::Help) {
        std::fputs(pixvane::usageText().c_str(), stdout);
        return pixvane::kExitDone;
    }
    if (request.verb == pixvane::CommandVerb::Version) {
        std::puts("pixvane " PIXVANE_VERSION);
        return pixvane::kExitDone;
    }

    if (holdsClipboard) {
        pixvane::prepareApplicationEnvironment();
        QApplication app(argc, argv);
        return pixvane::holdClipboard();
    }
    pixvane::SingleInstance instance(pixvane::SingleInstance::keyForThisDisplay());
    // A command goes to the running instance, which holds the hotkeys, the
    // recording and the windows; asked before anything of Qt's is started,
    // since all this process does then is wait for the answer.
    if (request.verb != pixvane::CommandVerb::Start) {
        if (const std::optional<pixvane::InstanceAnswer> answer =
                instance.ask(pixvane::InstanceRequest{pixvane::commandWords(request)})) {
            pixvane::printAnswer(*answer);
            return answer->exitCode;
        }
    }

    pixvane::prepareApplicationEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixvane"));
    pixvane::installChineseTexts(app);
    if (request.verb == pixvane::CommandVerb::Start) {
        if (instance.handOverToRunning()) {
            return pixvane::kExitDone;
        }
        const std::unique_ptr<pixvane::LoadedPlatform> platform = loadThisPlatform();
        return pixvane::runInstance(platform->context(pixvane::programPlaces()), instance);
    }
    // None runs: carried out here.
    const std::unique_ptr<pixvane::LoadedPlatform> platform = loadThisPlatform();
    const int exitCode =
        pixvane::runCommandHere(request, platform->context(pixvane::programPlaces()), instance);
    // Everything the command made is written and synced. Taking Qt down
    // would only load the whole font configuration to free it, a good part
    // of a short command's time.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
