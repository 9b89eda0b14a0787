/*
 * Turns an errno value and a file mode into the Chinese phrases shown to users; each mapping is a
 * plain switch or chain of tests with no state.
 */
#include "common/error_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pixvane {

std::string systemErrorText(int error) {
    // Related errors share a sentence, as EACCES and EPERM do. Any number not listed falls to the
    // default, which keeps strerror's text and the number so that an unexpected failure can still
    // be looked up.
    switch (error) {
        case ENOSPC:
            return "磁盘空间不足";
        case EDQUOT:
            return "超出了磁盘配额";
        case EACCES:
        case EPERM:
            return "没有权限";
        case EROFS:
            return "磁盘是只读的";
        case ENOENT:
            return "文件或文件夹不存在";
        case ENOTDIR:
            return "路径中有一项不是文件夹";
        case EISDIR:
            return "这是一个文件夹";
        case ENAMETOOLONG:
            return "文件名太长";
        case EFBIG:
            return "文件太大，这个磁盘存不下这么大的文件";
        case EIO:
            return "读写磁盘时出错";
        case ELOOP:
            return "路径中的链接太多或指回了自己";
        case EMFILE:
        case ENFILE:
            return "同时打开的文件太多";
        case ENOMEM:
            return "内存不足";
        case EEXIST:
            return "文件已存在";
        case ENXIO:
        case ENODEV:
            return "设备不存在";
        default:
            return "系统错误 " + std::to_string(error) + "（" + std::strerror(error) + "）";
    }
}

// The tests run in order and the first match wins. A mode that none of them matches gets the last
// phrase, and that includes regular files.
std::string fileKindText(unsigned mode) {
    if (S_ISDIR(mode)) {
        return "文件夹";
    }
    if (S_ISFIFO(mode)) {
        return "命名管道";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "设备";
    }
    if (S_ISSOCK(mode)) {
        return "套接字";
    }
    return "特殊文件";
}

}  // namespace pixvane
