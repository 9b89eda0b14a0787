#include "platform/program_directory.h"

#include <QDir>
#include <QFileInfo>

namespace pixvane {

QString programDirectory() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    QString dir = QFileInfo(exe.symLinkTarget()).absolutePath();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) {
        dir.chop(1);
    }
    return dir;
}

void prepareApplicationEnvironment() { qputenv("QT_ENABLE_HIGHDPI_SCALING", "0"); }

}  // namespace pixvane
