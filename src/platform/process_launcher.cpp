#include "platform/process_launcher.h"

#include <QDesktopServices>
#include <QProcess>

namespace pixvane {

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

bool SystemLauncher::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace pixvane
