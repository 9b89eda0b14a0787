#include "app/command_process.h"
#include "app/desktop_connection.h"
#include "cli/app_entry.h"
#include "cli/command_line.h"
#include "instance/server/single_instance.h"
#include "platform/platform_loader.h"
#include "platform/program_directory.h"
#include "recording/recorder/recorder.h"
#include "texts/chinese_texts.h"
#include "wayland/wayland_backend.h"
#include "x11/x11_backend.h"
#include "x11/x11_clipboard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A Wayland session is served by Qt on Wayland, with XWayland only where
// Qt's Wayland support cannot start. Chosen before the toolkit starts.
void preferQtOnWayland() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    }
}

// On XWayland, monitors of different scales give a region overlay that
// shows and takes another area than the one dragged: refused, with what to
// do, rather than a wrong picture saved.
bool refusedOnXWayland() {
    if (pixvane::sessionOf(QProcessEnvironment::systemEnvironment()) != pixvane::DesktopSession::Wayland ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    std::fputs(
        "Pixvane 需要 Qt 的 Wayland 支持（软件包 qt6-wayland）：在 XWayland "
        "上，缩放不同的显示器会让选区截错地方。"
        "请安装 qt6-wayland；如果设置了 QT_QPA_PLATFORM=xcb，请去掉它。\n",
        stderr);
    return true;
}

std::unique_ptr<pixvane::LoadedPlatform> loadThisPlatform() {
    return pixvane::loadPlatform({{pixvane::DesktopSession::X11, pixvane::makeX11Backend},
                                  {pixvane::DesktopSession::Wayland, pixvane::makeWaylandBackend}},
                                 QProcessEnvironment::systemEnvironment());
}

}  // namespace

// The front-end has read the command line, answered --help and --version,
// and found no instance to hand the command to: it is carried out here.
extern "C" __attribute__((visibility("default"))) int pixvane_app_main(int argc, char** argv) {
    static_assert(std::is_same_v<decltype(&pixvane_app_main), pixvane::AppEntry>);
    const std::vector<std::string> words(argv + 1, argv + argc);
    // A command speaks to a shell in its own words only; the program with
    // its window keeps the toolkit's notes about the desktop for whoever
    // looks into a fault.
    pixvane::watchDesktopConnection(pixvane::finishLiveRecordings, !words.empty());
    if (words.size() == 1 && words[0] == pixvane::kHoldClipboardWord) {
        pixvane::prepareApplicationEnvironment();
        QApplication app(argc, argv);
        pixvane::desktopConnected();
        return pixvane::holdClipboard();
    }
    const pixvane::ParsedCommandLine parsed = pixvane::parseCommandLine(words);
    if (!parsed.request) {
        return pixvane::kExitUsage;  // the front-end lets none through
    }

    pixvane::prepareApplicationEnvironment();
    preferQtOnWayland();
    QApplication app(argc, argv);
    pixvane::desktopConnected();
    if (refusedOnXWayland()) {
        return pixvane::kExitFailed;
    }
    QApplication::setApplicationName(QStringLiteral("Pixvane"));
    pixvane::installChineseTexts(app);
    std::error_code noFolder;
    const pixvane::CommandRequest request =
        pixvane::withAbsolutePaths(*parsed.request, std::filesystem::current_path(noFolder).string());
    pixvane::SingleInstance instance(pixvane::SingleInstance::keyForThisDisplay());
    if (request.verb == pixvane::CommandVerb::Start) {
        if (instance.handOverToRunning()) {
            return pixvane::kExitDone;
        }
        const std::unique_ptr<pixvane::LoadedPlatform> platform = loadThisPlatform();
        return pixvane::runInstance(platform->context(pixvane::programPlaces()), instance);
    }
    const std::unique_ptr<pixvane::LoadedPlatform> platform = loadThisPlatform();
    const int exitCode =
        pixvane::runCommandHere(request, platform->context(pixvane::programPlaces()), instance);
    // Everything the command made is written and synced. Taking Qt down
    // would only load the whole font configuration to free it, a good part
    // of a short command's time.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
