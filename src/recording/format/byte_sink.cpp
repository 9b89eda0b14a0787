/*
 * Keeps recording bytes either in a growable vector or in a file descriptor written directly with
 * write and pwrite. FileSink tracks the file's size and keeps the first errno in m_error. Writes
 * after a failure are still attempted, and close reports any error recorded since opening or the
 * last truncate. Both constructors make a regular file executable before anything is written.
 */
#include "recording/format/byte_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pixvane {

bool MemorySink::write(std::span<const std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return true;
}

bool MemorySink::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const auto at = static_cast<std::size_t>(offset);
    // Grows the vector so the bytes fit, and resize zero-fills any gap: with 4 bytes held,
    // writeAt(10, 2 bytes) gives 12 bytes, with bytes 4 to 9 zero.
    if (m_bytes.size() < at + bytes.size()) {
        m_bytes.resize(at + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

FileSink::FileSink(const std::string& path)
    : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    makeExecutable();
}

FileSink::FileSink(int fd) : m_fd(fd) {
    if (m_fd < 0) {
        m_error = EBADF;
        return;
    }
    makeExecutable();
}

void FileSink::makeExecutable() {
    // A recording is a program: whoever may read it may run it. The read
    // bits the umask left on the new file become execute bits too. Only a
    // regular file: a device written to (/dev/full in the tests) keeps its
    // mode.
    struct stat status {};
    if (::fstat(m_fd, &status) != 0) {
        m_error = errno;
    } else if (S_ISREG(status.st_mode)) {
        const mode_t mode = status.st_mode & 07777;
        // Each read bit shifted two places is the matching execute bit: 0644 becomes 0755, and
        // 0640 becomes 0750.
        if (::fchmod(m_fd, mode | ((mode & 0444) >> 2)) != 0) {
            m_error = errno;
        }
    }
}

FileSink::~FileSink() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool FileSink::write(std::span<const std::uint8_t> bytes) { return writeAll(bytes, std::nullopt); }

bool FileSink::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return writeAll(bytes, offset);
}

bool FileSink::writeAll(std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> offset) {
    if (m_fd < 0) {
        return false;
    }
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written =
            offset ? ::pwrite(m_fd, at, left, static_cast<off_t>(*offset)) : ::write(m_fd, at, left);
        // A signal before anything was written is not a failure, so the same bytes are tried
        // again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A full disk takes what fits and then refuses: the short write
            // is counted, the refusal is the error.
            if (m_error == 0) {
                m_error = written < 0 ? errno : ENOSPC;
            }
            return false;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
        if (offset) {
            *offset += static_cast<std::uint64_t>(written);
            // pwrite leaves the append position alone, so the size grows only when this write ends
            // past it.
            m_size = std::max(m_size, *offset);
        } else {
            m_size += static_cast<std::uint64_t>(written);
        }
    }
    return true;
}

void FileSink::sync() {
    if (m_fd >= 0) {
        ::fdatasync(m_fd);
    }
}

bool FileSink::truncate(std::uint64_t size) {
    if (m_fd < 0 || size > m_size) {
        return false;
    }
    const auto length = static_cast<off_t>(size);
    // Moving the append position to the new end makes the next write() continue there instead of
    // leaving a gap.
    if (::ftruncate(m_fd, length) != 0 || ::lseek(m_fd, length, SEEK_SET) != length) {
        m_error = errno;
        return false;
    }
    m_size = size;
    m_error = 0;
    return true;
}

bool FileSink::close() {
    if (m_fd < 0) {
        return false;
    }
    const int fd = m_fd;
    // The descriptor is marked closed first, so the destructor never closes it again, even when
    // close fails.
    m_fd = -1;
    const bool closed = ::close(fd) == 0;
    if (!closed && m_error == 0) {
        m_error = errno;
    }
    return closed && m_error == 0;
}

}  // namespace pixvane
