#include "launcher/app_library.h"

#include "cli/app_entry.h"
#include "cli/command_line.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace pixvane {

namespace {

// The folder of this program's file, links resolved: a link to the program
// elsewhere still finds the library beside the real file.
std::string programFolder() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int runApplication(int argc, char** argv) {
    const std::string folder = programFolder();
    const std::string places[] = {folder + "/" + kAppLibraryName,
                                  folder + "/" + kInstalledAppLibraryFolder + "/" + kAppLibraryName};
    for (const std::string& place : places) {
        if (::access(place.c_str(), F_OK) != 0) {
            continue;
        }
        // Lazy binding, as for a program linked with the library: only what
        // the command uses is resolved.
        void* library = ::dlopen(place.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr) {
            // Usually a missing part of the toolkit; the loader names it.
            std::fprintf(stderr, "pixvane: 无法载入 %s：%s\n", place.c_str(), ::dlerror());
            return kExitFailed;
        }
        const auto entry = reinterpret_cast<AppEntry>(::dlsym(library, kAppEntryName));
        if (entry == nullptr) {
            std::fprintf(stderr, "pixvane: %s 不是本程序的库。\n", place.c_str());
            return kExitFailed;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "pixvane: 找不到程序的库 %s（应在 %s 或 %s）。\n", kAppLibraryName,
                 places[0].c_str(), places[1].c_str());
    return kExitFailed;
}

}  // namespace pixvane
