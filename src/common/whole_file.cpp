#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <random>
#include <utility>

namespace pixvane {

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int FileDescriptor::close() {
    const int fd = std::exchange(m_fd, -1);
    return ::close(fd) == 0 ? 0 : errno;
}

// Not mkstemp: that makes the file 0600, and giving it ordinary permissions
// afterwards needs the umask, which can only be read by changing it (racy
// while other threads create files).
int createUniqueFile(const std::string& prefix, std::string& name, int& error) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < 10; ++i) {
            name += kLetters[pick(random)];
        }
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            error = errno;
            return -1;
        }
    }
    error = EEXIST;
    return -1;
}

namespace {

int writeAll(int fd, const std::byte* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::min<std::size_t>(size, std::size_t{1} << 30));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// After the rename, so that the new name itself survives a power cut. Some
// file systems refuse fsync on a folder; the file is in place either way.
void syncFolder(const std::string& folder) {
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen()) {
        ::fsync(dir.get());
    }
}

// Gives the finished file its name, never over an existing one. Where the
// file system cannot rename that way, a hard link does the same.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

enum class Existing { Replace, Keep };

// `path` is the name to write; with Existing::Keep, when it is taken,
// `nextName(2)`, `nextName(3)`, … up to `names` in all are tried in turn, and
// `created` gets the one that was free. The bytes are written and flushed
// once, whichever name they end up under.
int writeFileWhole(const std::string& path, std::span<const std::byte> bytes, ReplacedMode mode,
                   Existing existingFile, const std::function<std::string(int)>& nextName, int names,
                   std::string* created, WholeFileStep* failedStep) {
    WholeFileStep ignored = WholeFileStep::None;
    WholeFileStep& step = failedStep != nullptr ? *failedStep : ignored;
    step = WholeFileStep::Create;
    if (path.empty() || path.back() == '/') {
        return EISDIR;
    }
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Beside the target, so that the rename stays on one file system; hidden,
    // so that nobody opens it half written.
    const std::string prefix =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".pixvane-";
    std::string temporary;
    int error = 0;
    FileDescriptor fd(createUniqueFile(prefix, temporary, error));
    if (!fd.isOpen()) {
        return error;
    }
    step = WholeFileStep::Write;
    error = writeAll(fd.get(), bytes.data(), bytes.size());
    struct stat existing {};
    if (error == 0 && mode == ReplacedMode::KeepExisting && ::stat(path.c_str(), &existing) == 0 &&
        S_ISREG(existing.st_mode)) {
        step = WholeFileStep::Permissions;
        if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) {
            error = errno;
        }
    }
    // Flushed before the rename: otherwise a crash soon after can leave the
    // new name holding nothing, where the old file was good.
    if (error == 0) {
        step = WholeFileStep::Flush;
        if (::fsync(fd.get()) != 0) {
            error = errno;
        }
    }
    const int closeError = fd.close();
    if (error == 0) {
        error = closeError;
    }
    if (error == 0) {
        step = WholeFileStep::Rename;
        if (existingFile == Existing::Keep) {
            std::string target = path;
            error = renameWithoutReplacing(temporary, target);
            for (int n = 2; error == EEXIST && n <= names && nextName; ++n) {
                target = nextName(n);
                error = renameWithoutReplacing(temporary, target);
            }
            if (error == 0 && created != nullptr) {
                *created = target;
            }
        } else if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    step = WholeFileStep::None;
    syncFolder(folder);
    return 0;
}

}  // namespace

int replaceFileWhole(const std::string& path, std::span<const std::byte> bytes, ReplacedMode mode,
                     WholeFileStep* failedStep) {
    return writeFileWhole(path, bytes, mode, Existing::Replace, {}, 1, nullptr, failedStep);
}

int createFileWhole(const std::string& path, std::span<const std::byte> bytes, WholeFileStep* failedStep) {
    return writeFileWhole(path, bytes, ReplacedMode::NewFile, Existing::Keep, {}, 1, nullptr, failedStep);
}

int createFileWholeUnderFreeName(const std::function<std::string(int)>& nameFor, int names,
                                 std::span<const std::byte> bytes, std::string& created,
                                 WholeFileStep* failedStep) {
    return writeFileWhole(nameFor(1), bytes, ReplacedMode::NewFile, Existing::Keep, nameFor, names, &created,
                          failedStep);
}

}  // namespace pixvane
