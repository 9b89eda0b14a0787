#pragma once

namespace pixvane {

// Loads the application library (beside this program, or where an installed
// program keeps it) and runs it with the process's argc and argv. Returns
// its exit code, or a failure with the reason on standard error when it
// cannot be loaded.
int runApplication(int argc, char** argv);

}  // namespace pixvane
