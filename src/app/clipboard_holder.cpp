#include "app/clipboard_holder.h"

#include "cli/command_line.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>

namespace pixvane {

namespace {
constexpr int kTakeOverMilliseconds = 5000;
}

bool handClipboardToHolder(const QImage& picture) {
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
