#include "wayland/wayland_clipboard.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace pixvane {

namespace {
constexpr int kTakeOverMilliseconds = 5000;

// wl-copy forks a process that offers what it is given until another
// program takes the clipboard, and returns once it has set it.
bool handToWlCopy(const QByteArray& data, const QString& type) {
    const QString wlCopy = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
    if (wlCopy.isEmpty()) {
        return false;
    }
    QProcess copy;
    copy.start(wlCopy, {QStringLiteral("--type"), type});
    if (!copy.waitForStarted(kTakeOverMilliseconds)) {
        return false;
    }
    copy.write(data);
    copy.closeWriteChannel();
    return copy.waitForFinished(kTakeOverMilliseconds) && copy.exitStatus() == QProcess::NormalExit &&
           copy.exitCode() == 0;
}

bool pictureToWlCopy(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        return false;
    }
    return handToWlCopy(png, QStringLiteral("image/png"));
}

// A Wayland desktop lets only the program with the keyboard set the
// clipboard itself.
bool haveTheKeyboard() { return QGuiApplication::focusWindow() != nullptr; }

}  // namespace

void WaylandClipboard::putPicture(const QImage& picture) {
    if (haveTheKeyboard() || !pictureToWlCopy(picture)) {
        ToolkitClipboard::putPicture(picture);
    }
}

void WaylandClipboard::putText(const QString& text) {
    if (haveTheKeyboard() || !handToWlCopy(text.toUtf8(), QStringLiteral("text/plain;charset=utf-8"))) {
        ToolkitClipboard::putText(text);
    }
}

bool WaylandClipboard::putPictureToOutlive(const QImage& picture) { return pictureToWlCopy(picture); }

}  // namespace pixvane
