#pragma once

// Files written whole or not at all, and the descriptor that makes it safe.

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace pixvane {

// An open file descriptor, closed exactly once.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    // Hands the descriptor over; this one no longer closes it.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now and returns 0 or the error close() reports: some file
    // systems (NFS) tell a failed write only there.
    int close();

  private:
    int m_fd;
};

// Creates a new file for writing named `prefix` followed by ten random
// letters and digits, with O_EXCL: never an existing file, never through a
// link planted under the name. Returns the descriptor, or -1 with `error`
// set; `name` is the name made.
int createUniqueFile(const std::string& prefix, std::string& name, int& error);

// Whose permissions the new file gets: those any new file gets (0666 under
// the umask and the folder's default ACL), or those of the file it replaces.
enum class ReplacedMode { NewFile, KeepExisting };

// The step of replaceFileWhole that failed: the same errno means different
// things in each (ENOENT while creating may be a file system that makes no
// files; EPERM while renaming is the old file, not the folder).
enum class WholeFileStep { None, Create, Write, Permissions, Flush, Rename };

// Replaces `path` with `bytes`. The bytes go to a new hidden file beside it
// (created with O_EXCL under a random name, so a link planted anywhere is
// never followed), which is flushed to the disk and renamed over `path`; a
// link under `path` itself is replaced, not followed. On failure the new
// file is removed and an existing file keeps its bytes. Returns 0 or the
// errno of what failed, and the step it failed in through `failedStep` when
// given.
int replaceFileWhole(const std::string& path, std::span<const std::byte> bytes,
                     ReplacedMode mode = ReplacedMode::NewFile, WholeFileStep* failedStep = nullptr);

// Like replaceFileWhole, but never replaces anything: returns EEXIST when
// `path` is taken, also when it was taken while the bytes were written.
int createFileWhole(const std::string& path, std::span<const std::byte> bytes,
                    WholeFileStep* failedStep = nullptr);

// Like createFileWhole under the first free one of the names `nameFor(1)` …
// `nameFor(names)`, all in one folder: the bytes are written and flushed
// once, then tried under each name in turn. `created` gets the name taken;
// EEXIST when every one was taken.
int createFileWholeUnderFreeName(const std::function<std::string(int)>& nameFor, int names,
                                 std::span<const std::byte> bytes, std::string& created,
                                 WholeFileStep* failedStep = nullptr);

}  // namespace pixvane
