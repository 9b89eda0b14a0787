#include "app/clipboard_holder.h"

#include "cli/command_line.h"
#include "platform/platform_loader.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>

namespace pixvane {

namespace {
constexpr int kTakeOverMilliseconds = 5000;

bool onWayland() { return sessionOf(QProcessEnvironment::systemEnvironment()) == DesktopSession::Wayland; }

// wl-copy forks a process that offers the picture until another program
// takes the clipboard, and returns once it has set it.
bool handToWlCopy(const QImage& picture) {
    const QString wlCopy = QStandardPaths::findExecutable(QStringLiteral("wl-copy"));
    if (wlCopy.isEmpty()) {
        return false;
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        return false;
    }
    QProcess copy;
    copy.start(wlCopy, {QStringLiteral("--type"), QStringLiteral("image/png")});
    if (!copy.waitForStarted(kTakeOverMilliseconds)) {
        return false;
    }
    copy.write(png);
    copy.closeWriteChannel();
    return copy.waitForFinished(kTakeOverMilliseconds) && copy.exitStatus() == QProcess::NormalExit &&
           copy.exitCode() == 0;
}

}  // namespace

void putPictureOnClipboard(const QImage& picture) {
    if (!onWayland() || !handToWlCopy(picture)) {
        QGuiApplication::clipboard()->setImage(picture);
    }
}

bool handClipboardToHolder(const QImage& picture) {
    if (onWayland()) {
        return handToWlCopy(picture);
    }
    // Handed over in a file only this user can read, gone as soon as the
    // holder has it open; the holder says "held" in another when it owns
    // the clipboard.
    QTemporaryFile input(QDir::tempPath() + QStringLiteral("/pixvane-clipboard-XXXXXX.png"));
    QTemporaryFile reply(QDir::tempPath() + QStringLiteral("/pixvane-clipboard-XXXXXX.txt"));
    if (!input.open() || !picture.save(&input, "PNG") || !input.flush() || !reply.open()) {
        return false;
    }
    QProcess holder;
    holder.setProgram(QCoreApplication::applicationFilePath());
    holder.setArguments({QString::fromLatin1(kHoldClipboardWord)});
    holder.setStandardInputFile(input.fileName());
    holder.setStandardOutputFile(reply.fileName());
    if (!holder.startDetached()) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kTakeOverMilliseconds) {
        if (reply.size() > 0) {
            return true;
        }
        QThread::msleep(10);
    }
    return false;
}

int holdClipboard() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        return 2;
    }
    const QImage picture = QImage::fromData(input.readAll(), "PNG");
    if (picture.isNull()) {
        return 2;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(picture);
    // Owned once the X server has it; then the command may end.
    QGuiApplication::sync();
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    QObject::connect(clipboard, &QClipboard::dataChanged, [clipboard] {
        if (!clipboard->ownsClipboard()) {
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}

}  // namespace pixvane
