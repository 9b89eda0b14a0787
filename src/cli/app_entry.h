#pragma once

namespace pixvane {

// The program is two pieces: `pixvane`, a small front-end that reads the
// command line and hands commands to a running instance without starting
// any of the toolkit, and the application itself, a library the front-end
// loads only when the work is to be done in its own process.

// The application's file name, found beside the front-end, or where an
// installed program keeps it (relative to the front-end's folder).
inline constexpr char kAppLibraryName[] = "libpixvane-app.so";
inline constexpr char kInstalledAppLibraryFolder[] = "../lib/pixvane";

// What the front-end calls in it: the process's own argc and argv, which the
// application reads again (the toolkit wants them too). Returns the exit
// code.
inline constexpr char kAppEntryName[] = "pixvane_app_main";
using AppEntry = int (*)(int argc, char** argv);

}  // namespace pixvane
