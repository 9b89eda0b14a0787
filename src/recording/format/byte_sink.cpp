#include "recording/format/byte_sink.h"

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
    const bool closed = std::fclose(m_file.release()) == 0;
    return closed && !m_failed;
}

}  // namespace pixvane
