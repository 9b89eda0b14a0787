#pragma once

// Where a recording file goes. The recorder writes the file as it records
// (chunks whenever the buffer fills), so the writer talks to a sink rather
// than building the file in memory.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pixvane {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Appends `bytes`; false when they were not all written.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // Sinks that can write anywhere let the writer keep the file playable
    // while it grows (RecordingWriter::keepPlayable).
    virtual bool canWriteAt() const { return false; }
    // Writes `bytes` at `offset`; the sink grows as needed, with zero bytes
    // in any gap. False when they were not all written.
    virtual bool writeAt(std::uint64_t /*offset*/, std::span<const std::uint8_t> /*bytes*/) { return false; }
    // Asks for everything written so far to reach the disk before anything
    // written later: the order in which a power cut may keep writes.
    virtual void sync() {}
};

class MemorySink : public ByteSink {
  public:
    bool write(std::span<const std::uint8_t> bytes) override;
    bool canWriteAt() const override { return true; }
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

  private:
    std::vector<std::uint8_t> m_bytes;
};

// Writes straight to the file descriptor, without a buffer of its own: a
// write that returns true is in the system's hands, so the recorder knows
// which bytes made it to the file when a later write fails (a full disk).
class FileSink final : public ByteSink {
  public:
    // Creates or empties the file at `path`; isOpen() tells whether that
    // worked, and error() why not. A regular file is made executable at
    // once, for everyone who may read it: a recording is a program, and one
    // cut short (the program killed) plays up to where it was written.
    explicit FileSink(const std::string& path);
    // Takes over `fd`, a file opened for writing (and made new by the
    // caller), and makes it executable the same way; closed by this sink.
    explicit FileSink(int fd);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool write(std::span<const std::uint8_t> bytes) override;
    bool canWriteAt() const override { return m_fd >= 0; }
    // Does not move the position write() appends at.
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    // fdatasync; a file system that cannot is not waited for.
    void sync() override;
    // Bytes in the file, a failed write's partial bytes included.
    std::uint64_t size() const { return m_size; }
    // Cuts the file back to its first `size` bytes (at most size()); the next
    // write goes there. The bytes kept are taken as good: a failed write
    // after them is forgotten. False when the file could not be cut.
    bool truncate(std::uint64_t size);
    // errno of the first failure since the file was opened or last cut; 0
    // when there was none.
    int error() const { return m_error; }
    // Closes; false when a write, making the file executable or the close
    // failed. The destructor closes too, but cannot report.
    bool close();

  private:
    void makeExecutable();
    // Appends (no offset) or writes at `offset`, retrying short writes.
    bool writeAll(std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> offset);
    int m_fd = -1;
    std::uint64_t m_size = 0;
    int m_error = 0;
};

}  // namespace pixvane
