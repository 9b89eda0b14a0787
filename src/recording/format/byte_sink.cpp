#include "recording/format/byte_sink.h"

#include <sys/stat.h>

namespace pixvane {

bool MemorySink::write(std::span<const std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return true;
}

FileSink::FileSink(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {}

bool FileSink::write(std::span<const std::uint8_t> bytes) {
    if (!m_file) {
        return false;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size()) {
        m_failed = true;
        return false;
    }
    return true;
}

bool FileSink::close() {
    if (!m_file) {
        return false;
    }
    // A recording is a program: whoever may read it may run it. The read
    // bits the umask left on the new file become execute bits too.
    const int fd = fileno(m_file.get());
    struct stat status {};
    bool executable = false;
    if (std::fflush(m_file.get()) == 0 && fstat(fd, &status) == 0) {
        const mode_t mode = status.st_mode & 07777;
        executable = fchmod(fd, mode | ((mode & 0444) >> 2)) == 0;
    }
    const bool closed = std::fclose(m_file.release()) == 0;
    return closed && executable && !m_failed;
}

}  // namespace pixvane
