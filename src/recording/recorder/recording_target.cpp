#include "recording/recorder/recording_target.h"

#include "bridge/file_name.h"
#include "common/error_text.h"
#include "common/whole_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace pixvane {

namespace {

std::string encoded(const QString& path) { return bytesOfFileName(path).toStdString(); }
QString decoded(const std::string& path) { return fileNameFromBytes(path); }

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

QString systemError(int error) { return QString::fromStdString(systemErrorText(error == 0 ? EIO : error)); }

QString cannotCreate(const QString& path, const QString& why) {
    return QStringLiteral("无法创建录象文件 %1：%2").arg(path, why);
}

// What a name holds that a recording may not replace, in the user's words;
// empty for a regular file.
QString notRegularKind(mode_t mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("这是一个文件夹");
    }
    return QStringLiteral("这不是普通文件，而是%1；录象只能写成普通文件")
        .arg(QString::fromStdString(fileKindText(mode)));
}

}  // namespace

RecordingTarget::~RecordingTarget() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

QString RecordingTarget::create(const QString& path) {
    m_path = path;
    const std::string target = encoded(path);
    if (target.empty() || target.back() == '/') {
        return cannotCreate(path, systemError(EISDIR));
    }
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            return cannotCreate(path, systemError(errno));
        }
        // A free name: the file is made under it, and nothing else can have
        // been made there meanwhile (O_EXCL also refuses a link).
        m_fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) {
            return cannotCreate(path, systemError(errno));
        }
        if (m_fd < 0 && ::lstat(target.c_str(), &existing) != 0) {
            return cannotCreate(path, systemError(errno));
        }
    }
    if (m_fd < 0) {
        // The name is taken. Judged from the entry and, for a link, from
        // what it leads to, never by opening it.
        if (S_ISLNK(existing.st_mode)) {
            struct stat led {};
            if (::stat(target.c_str(), &led) == 0 && !S_ISREG(led.st_mode)) {
                return cannotCreate(path, notRegularKind(led.st_mode));
            }
        } else if (const QString kind = notRegularKind(existing.st_mode); !kind.isEmpty()) {
            return cannotCreate(path, kind);
        }
        // In a shared folder (the sticky bit), another user's name cannot be
        // replaced by us: refused now rather than after the recording.
        struct stat folder {};
        const uid_t self = ::geteuid();
        if (self != 0 && ::stat(folderOf(target).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
            existing.st_uid != self && folder.st_uid != self) {
            return cannotCreate(path,
                                QStringLiteral("这个名字属于另一个用户，在这个共用的文件夹中不能替换它"));
        }
        std::string made;
        int error = 0;
        m_fd = createUniqueFile(target + ".录象中-", made, error);
        if (m_fd < 0 && error == ENAMETOOLONG) {
            m_fd = createUniqueFile(folderOf(target) + "/录象中-", made, error);
        }
        if (m_fd < 0) {
            return cannotCreate(path, systemError(error));
        }
        m_replaces = true;
        m_writing = decoded(made);
    } else {
        m_writing = path;
    }
    struct stat made {};
    if (::fstat(m_fd, &made) == 0) {
        m_device = made.st_dev;
        m_inode = made.st_ino;
    }
    return {};
}

int RecordingTarget::takeDescriptor() { return std::exchange(m_fd, -1); }

QString RecordingTarget::commit() {
    if (!m_replaces) {
        return {};
    }
    const std::string target = encoded(m_path);
    const std::string writing = encoded(m_writing);
    // What was put under the name meanwhile is not lost either, unless it is
    // a file or a link, as at the start.
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        if (const QString kind = notRegularKind(existing.st_mode); !kind.isEmpty()) {
            return QStringLiteral("录象保存在 %1，没有替换 %2：%3").arg(m_writing, m_path, kind);
        }
    }
    if (std::rename(writing.c_str(), target.c_str()) != 0) {
        return QStringLiteral("录象保存在 %1，无法替换 %2：%3").arg(m_writing, m_path, systemError(errno));
    }
    m_writing = m_path;
    m_replaces = false;
    return {};
}

void RecordingTarget::discard() {
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
    if (m_writing.isEmpty()) {
        return;
    }
    const std::string writing = encoded(m_writing);
    struct stat now {};
    if (::lstat(writing.c_str(), &now) == 0 && now.st_dev == m_device && now.st_ino == m_inode) {
        ::unlink(writing.c_str());
    }
    m_writing.clear();
}

}  // namespace pixvane
