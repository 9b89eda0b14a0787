/*
 * Reads a whole regular file into memory within a caller's limit. The open descriptor is checked
 * for its type and size, then read until end of file, and the buffer grows when the file turns out
 * longer than fstat said. Any failure leaves the buffer empty and reports the problem with its
 * errno.
 */
#include "common/regular_file.h"

#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pixvane {

RegularFileRead readRegularFile(const std::string& path, std::uint64_t limit, LargeBytes& bytes) {
    bytes.clear();
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen()) {
        return {RegularFileProblem::CannotOpen, errno};
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return {RegularFileProblem::CannotOpen, errno};
    }
    if (!S_ISREG(status.st_mode)) {
        return {RegularFileProblem::NotRegular, 0};
    }
    // A negative st_size counts as 0, so the buffer then grows only by reading.
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    if (size > limit) {
        return {RegularFileProblem::TooLarge, 0};
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    for (;;) {
        // The file may grow while it is read: one byte of room past the
        // size tells whether it did, and it is read on up to the limit.
        if (filled == bytes.size()) {
            if (filled >= limit) {
                std::uint8_t extra = 0;
                const ssize_t more = ::read(fd.get(), &extra, 1);
                if (more > 0) {
                    bytes.clear();
                    return {RegularFileProblem::TooLarge, 0};
                }
                if (more == 0) {
                    return {};
                }
                if (errno == EINTR) {
                    continue;
                }
                bytes.clear();
                return {RegularFileProblem::ReadFailed, errno};
            }
            // Grows by 64 KiB at most and never past the limit: with size 100 and limit 1000, a
            // full 100-byte buffer becomes 1000 bytes, and a read of 0 then trims it back to what
            // was filled.
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, filled + 65536)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n == 0) {
            bytes.resize(filled);
            return {};
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // errno is kept before clear(), which may free memory and change it.
            const int error = errno;
            bytes.clear();
            return {RegularFileProblem::ReadFailed, error};
        }
        filled += static_cast<std::size_t>(n);
    }
}

}  // namespace pixvane
