#pragma once

#include "instance/instance_protocol.h"

#include <sys/un.h>

#include <optional>
#include <string>

namespace pixvane {

// The caller's side of the running instance's socket, without Qt: a command
// that finds an instance is done before any of the toolkit is started.

// The socket's path for this user and desktop session (its Wayland display,
// else its X display): in $XDG_RUNTIME_DIR when
// that is the user's own closed folder, otherwise in "pixvane-<uid>" of the
// temporary folder ($TMPDIR or /tmp), made (and kept) 0700 for the user.
// Empty when neither can be had safely (the private name is another user's
// folder, or a link).
std::string instanceSocketPath();

// The address of the socket at `path`; false when the path does not fit.
bool fillSocketAddress(const std::string& path, sockaddr_un& address);

// True when the peer on `fd` runs as this user (SO_PEERCRED).
bool peerIsThisUser(int fd);

enum class InstanceReach {
    Reached,  // connected to an instance of this user
    Busy,     // it listens, with its queue full
    Absent,   // nothing there
    Stale,    // a socket nobody listens on, or another user's
};
// Connects to the instance at `path`; `fd` is the connection when Reached.
InstanceReach reachInstance(const std::string& path, int& fd);

// Sends all of `bytes`, waiting at most `milliseconds` for room each time.
bool sendAllBytes(int fd, const std::string& bytes, int milliseconds);

// An answer that says the command failed, and why (for standard error).
InstanceAnswer failedAnswer(const char* why);

// Writes a command's answer where the shell wants it: the output on
// standard output, the reason for a failure on standard error. Returns the
// command's exit code: the answer's, or kExitFailed (with the reason on
// standard error) when standard output did not take all of the output — a
// full disk, a closed descriptor — since a picture cut short there is lost.
int printAnswer(const InstanceAnswer& answer);

// Sends a command to the instance at `path` and waits for its answer; none
// when no instance runs there.
std::optional<InstanceAnswer> askInstance(const std::string& path, const InstanceRequest& request);

}  // namespace pixvane
