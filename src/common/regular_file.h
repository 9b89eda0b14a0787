#pragma once

// Reading a file that comes from outside the program (a user's choice, a
// setting) without letting it stall or flood us.

#include "common/large_buffer.h"

#include <cstdint>
#include <string>

namespace pixvane {

enum class RegularFileProblem {
    None,
    CannotOpen,  // `error` says why
    NotRegular,  // a FIFO, a device, a socket, a folder
    TooLarge,    // more than the limit the caller gave
    ReadFailed,  // `error` says why
};

struct RegularFileRead {
    RegularFileProblem problem = RegularFileProblem::None;
    int error = 0;  // errno, for CannotOpen and ReadFailed
};

// Reads the whole of `path` into `bytes` when it is a regular file of at most
// `limit` bytes; otherwise `bytes` ends up empty. Opened without blocking,
// so a FIFO put under the name returns at once instead of waiting for a
// writer; the type is checked on the open descriptor, so nothing can be
// swapped in between the check and the reading. A link to a regular file is
// followed.
RegularFileRead readRegularFile(const std::string& path, std::uint64_t limit, LargeBytes& bytes);

}  // namespace pixvane
