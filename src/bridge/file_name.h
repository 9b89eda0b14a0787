#pragma once

// File names as the system has them are bytes, usually UTF-8 but not
// always: an old archive's names in GBK, say. Qt turns bytes that are not
// UTF-8 into U+FFFD, and the name written back is another file's. These two
// keep every byte: a byte that is not part of valid UTF-8 becomes the lone
// surrogate U+DC80 + (byte - 0x80) and back, the scheme other languages'
// runtimes use for the same problem. Valid UTF-8 comes out as Qt's own.

#include <QByteArray>
#include <QString>

#include <string_view>

namespace pixvane {

QString fileNameFromBytes(std::string_view bytes);
QByteArray bytesOfFileName(const QString& name);

}  // namespace pixvane
