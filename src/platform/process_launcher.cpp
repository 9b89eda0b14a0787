/*
 * Passes program starts to QProcess::startDetached, which runs the program directly, without a
 * shell.
 */
#include "platform/process_launcher.h"

#include <QProcess>

namespace pixvane {

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

}  // namespace pixvane
