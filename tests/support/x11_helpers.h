#pragma once

#include "support/qt_printers.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace pixvane::testing_x11 {

// Runs a command of the X tools (xdotool, xwininfo, ...) and returns its
// output; on `display` when one is given, else on the test's own.
inline QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
                   const QString& display = {}) {
    QProcess process;
    if (!display.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(environment);
    }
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
inline QImage rootDump(const QString& display = {}) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("root.png"));
    run(QStringLiteral("/usr/bin/import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, nullptr,
        display);
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Moves the pointer and waits until X has it there.
inline void pointerTo(QPoint at) {
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
             QString::number(at.y())});
}

// A window's rectangle on the screen as X shows it (its absolute position,
// whatever the toolkit believes), without the window manager's frame.
inline QRect clientRect(const QString& client, const QString& display = {}) {
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), client}, nullptr, display);
    auto value = [&](const char* key) {
        for (const QString& line : info.split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(QString::fromUtf8(key))) {
                return line.section(QLatin1Char(':'), 1).trimmed().toInt();
            }
        }
        return -1;
    };
    return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")};
}

// A client window's rectangle with the window manager's frame, as X tells
// it: the client's absolute position grown by _NET_FRAME_EXTENTS. Empty when
// X does not tell.
inline QRect frameRect(const QString& client, const QString& display = {}) {
    const QString extents =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), client, QStringLiteral("_NET_FRAME_EXTENTS")},
            nullptr, display);
    const QStringList parts = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (parts.size() != 4) {
        return {};
    }
    const int left = parts[0].trimmed().toInt(), right = parts[1].trimmed().toInt();
    const int top = parts[2].trimmed().toInt(), bottom = parts[3].trimmed().toInt();
    return clientRect(client, display).adjusted(-left, -top, right, bottom);
}

// Whether the X server shows the window `id` (mapped, and its parents too):
// what the user sees, whatever the toolkit believes.
inline bool isViewable(const QString& id) {
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
        .contains(QStringLiteral("Map State: IsViewable"));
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

// The clipboard as another program sees it. The event loop keeps running
// meanwhile: a picture this process offers is handed over by it.
inline QImage clipboardOfX() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                 QStringLiteral("image/png"), QStringLiteral("-o")});
    if (!xclip.waitForStarted() || !waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000)) {
        xclip.kill();
        return {};
    }
    return QImage::fromData(xclip.readAllStandardOutput(), "PNG");
}

}  // namespace pixvane::testing_x11
