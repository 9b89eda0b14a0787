#pragma once

#include "cli/command_line.h"
#include "instance/instance_protocol.h"
#include "platform/app_context.h"

namespace pixvane {

class CommandRunner;
class Notifier;
class SingleInstance;

// Carries out a command where no instance runs: a capture in a process that
// shows no window and takes no hotkeys, ending with the command; a recording
// in one that listens on the instance's socket until `pixvane stop` (or a
// signal) ends it. A picture meant for the main window (manual saving
// without -o, or --show) makes this process the instance, with its window.
// Returns the exit code.
int runCommandHere(const CommandRequest& request, const AppContext& context, SingleInstance& instance);

// The program as the user starts it from a menu: the main window, answering
// later starts and commands. With `first`, a command whose picture is to be
// the window's: carried out first, its answer printed, and the window shown
// with the picture (or, when it ends without one, the process ended with
// its exit code).
int runInstance(const AppContext& context, SingleInstance& instance, const CommandRequest* first = nullptr);

// Hands the commands that reach `instance` to `runner`, and their answers
// back. A capture that fails there is also a notification through `failures`,
// when given: the caller is a key bound in the desktop as often as a shell,
// and the running instance cannot know whether anyone reads the error.
void serveCommands(SingleInstance& instance, CommandRunner& runner, Notifier* failures = nullptr);

}  // namespace pixvane
