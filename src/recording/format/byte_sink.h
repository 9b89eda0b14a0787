#pragma once

// Where a recording file goes. The recorder writes the file as it records
// (chunks whenever the buffer fills), so the writer talks to a sink rather
// than building the file in memory.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pixvane {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Appends `bytes`; false when they were not all written.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

class MemorySink final : public ByteSink {
  public:
    bool write(std::span<const std::uint8_t> bytes) override;
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

  private:
    std::vector<std::uint8_t> m_bytes;
};

class FileSink final : public ByteSink {
  public:
    // Creates or empties the file at `path`; isOpen() tells whether that worked.
    explicit FileSink(const std::string& path);
    bool isOpen() const { return m_file != nullptr; }
    bool write(std::span<const std::uint8_t> bytes) override;
    // Flushes, makes the file executable for everyone who may read it, and
    // closes; false when a write or the close failed. The destructor closes
    // too, but cannot report, and leaves the file as it is.
    bool close();

  private:
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Close> m_file;
    bool m_failed = false;
};

}  // namespace pixvane
