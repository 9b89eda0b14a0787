#pragma once

#include "support/qt_printers.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace pixvane::testing_x11 {

// Runs a command of the X tools (xdotool, xwininfo, ...) and returns its output.
inline QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (exitCode != nullptr) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QString xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments); }

// The whole screen as X shows it, read by ImageMagick's import: a reader
// independent of our own grabber.
inline QImage rootDump() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("root.png"));
    run(QStringLiteral("/usr/bin/import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Waits, processing Qt events, until `done` holds or `ms` pass.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

}  // namespace pixvane::testing_x11
