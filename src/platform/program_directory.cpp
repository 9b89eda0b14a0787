#include "platform/program_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <unistd.h>

namespace pixvane {

namespace {

// The launcher's name, as the install rules give it.
constexpr const char* kLauncher = "../share/applications/io.github.pixvane.Pixvane.desktop";

QString existingOr(QStandardPaths::StandardLocation location, const QString& fallback) {
    const QString folder = QStandardPaths::writableLocation(location);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

}  // namespace

QString programDirectory() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    QString dir = QFileInfo(exe.symLinkTarget()).absolutePath();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) {
        dir.chop(1);
    }
    return dir;
}

ProgramPlaces programPlaces() {
    const QString dir = programDirectory();
    const bool installed = QFileInfo::exists(QDir(dir).filePath(QString::fromUtf8(kLauncher)));
    const bool writable = ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
    if (writable && !installed) {
        return placesBesideProgram(dir.toStdString());
    }
    const QString home = QDir::homePath();
    return userPlaces(dir.toStdString(),
                      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString(),
                      existingOr(QStandardPaths::PicturesLocation, home).toStdString(),
                      existingOr(QStandardPaths::MoviesLocation, home).toStdString());
}

void prepareApplicationEnvironment() {
    // Whole scales only: at 1.25 a widget's edges would fall between device
    // pixels, and a picture could no longer be shown one pixel per pixel.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

}  // namespace pixvane
