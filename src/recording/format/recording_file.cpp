#include "recording/format/recording_file.h"

#include "common/little_endian.h"
#include "common/whole_file.h"
#include "recording/format/recording_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>

namespace pixvane {

using namespace recording;

namespace {

// Reads exactly `size` bytes at `offset`; 0, or the errno of the failure
// (EIO when the file ended early: it shrank while we read it).
int readAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        into += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

bool isMarker(const std::uint8_t* at) {
    return std::memcmp(at, kSectionMarker.data(), kSectionMarker.size()) == 0;
}

// Where the last section marker that ends at or before `end` begins, read
// backwards in blocks so that a recording costs one pass over its own bytes
// and nothing in front of it. `found` is false when there is none.
int findLastMarker(int fd, std::uint64_t end, std::uint64_t& at, bool& found) {
    constexpr std::uint64_t kBlock = 1 << 20;
    const std::size_t markerSize = kSectionMarker.size();
    std::vector<std::uint8_t> block;
    found = false;
    std::uint64_t blockEnd = end;
    while (blockEnd > 0) {
        const std::uint64_t start = blockEnd > kBlock ? blockEnd - kBlock : 0;
        // The block reaches a marker's length minus one into the block read
        // before, so that a marker across the boundary is seen.
        const std::uint64_t readEnd = std::min<std::uint64_t>(end, blockEnd + markerSize - 1);
        block.resize(static_cast<std::size_t>(readEnd - start));
        if (const int error = readAt(fd, start, block.data(), block.size()); error != 0) {
            return error;
        }
        const auto hit =
            std::find_end(block.begin(), block.end(), kSectionMarker.begin(), kSectionMarker.end());
        if (hit != block.end()) {
            at = start + static_cast<std::uint64_t>(hit - block.begin());
            found = true;
            return 0;
        }
        blockEnd = start;
    }
    return 0;
}

}  // namespace

RecordingFileBytes readRecordingFile(const std::string& path) {
    RecordingFileBytes result;
    const auto fail = [&result](RecordingFileStatus status, int error = 0) {
        result.status = status;
        result.error = error;
        result.bytes.clear();
        return std::move(result);
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer. A regular
    // file reads the same either way.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen()) {
        return fail(RecordingFileStatus::CannotOpen, errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return fail(RecordingFileStatus::CannotOpen, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return fail(RecordingFileStatus::NotRegularFile);
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);

    // The runtime's footer, then the trailer and the markers around it.
    std::array<std::uint8_t, kRuntimeFooterSize> footer{};
    if (size < footer.size()) {
        return fail(RecordingFileStatus::NotARecording);
    }
    if (const int error = readAt(fd.get(), size - footer.size(), footer.data(), footer.size()); error != 0) {
        return fail(RecordingFileStatus::ReadFailed, error);
    }
    const std::uint64_t runtimeSize = runtimeSizeFromFooter(footer, size);
    const std::size_t markerSize = kSectionMarker.size();
    if (runtimeSize == 0 || size - runtimeSize < markerSize + kTrailerSize + markerSize) {
        return fail(RecordingFileStatus::NotARecording);
    }
    const std::uint64_t runtimeOffset = size - runtimeSize;
    std::array<std::uint8_t, kSectionMarker.size()> closing{};
    if (const int error = readAt(fd.get(), runtimeOffset - markerSize, closing.data(), closing.size());
        error != 0) {
        return fail(RecordingFileStatus::ReadFailed, error);
    }
    if (!isMarker(closing.data())) {
        return fail(RecordingFileStatus::NotARecording);
    }
    const std::uint64_t trailerOffset = runtimeOffset - markerSize - kTrailerSize;
    // The marker before the data, passing over what is left of a tail the
    // writer was writing over (a marker followed by the file's own runtime;
    // at most one, see locateRecording), as RecordingReader does.
    std::uint64_t opening = 0;
    std::uint64_t searchEnd = trailerOffset;
    std::vector<std::uint8_t> runtime;
    std::vector<std::uint8_t> candidate;
    for (bool skipped = false;; skipped = true) {
        bool found = false;
        if (const int error = findLastMarker(fd.get(), searchEnd, opening, found); error != 0) {
            return fail(RecordingFileStatus::ReadFailed, error);
        }
        if (!found) {
            return fail(RecordingFileStatus::NotARecording);
        }
        const std::uint64_t after = opening + markerSize;
        if (skipped || opening < kTrailerSize || trailerOffset - after < runtimeSize) {
            break;
        }
        try {
            if (runtime.empty()) {
                runtime.resize(static_cast<std::size_t>(runtimeSize));
                if (const int error = readAt(fd.get(), runtimeOffset, runtime.data(), runtime.size());
                    error != 0) {
                    return fail(RecordingFileStatus::ReadFailed, error);
                }
            }
            candidate.resize(runtime.size());
        } catch (const std::bad_alloc&) {
            return fail(RecordingFileStatus::OutOfMemory);
        }
        if (const int error = readAt(fd.get(), after, candidate.data(), candidate.size()); error != 0) {
            return fail(RecordingFileStatus::ReadFailed, error);
        }
        if (candidate != runtime) {
            break;
        }
        searchEnd = opening - kTrailerSize;
    }

    const std::uint64_t ownSize = size - opening;
    if (ownSize > std::vector<std::uint8_t>().max_size()) {
        return fail(RecordingFileStatus::OutOfMemory);
    }
    try {
        result.bytes.resize(static_cast<std::size_t>(ownSize));
    } catch (const std::bad_alloc&) {
        return fail(RecordingFileStatus::OutOfMemory);
    }
    if (const int error = readAt(fd.get(), opening, result.bytes.data(), result.bytes.size()); error != 0) {
        return fail(RecordingFileStatus::ReadFailed, error);
    }
    result.status = RecordingFileStatus::Ok;
    result.offset = opening;
    return result;
}

bool endsLikeRecording(const std::string& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd.isOpen() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    std::array<std::uint8_t, kRuntimeFooterSize> footer{};
    return size >= footer.size() &&
           readAt(fd.get(), size - footer.size(), footer.data(), footer.size()) == 0 &&
           runtimeSizeFromFooter(footer, size) != 0;
}

}  // namespace pixvane
