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
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace pixvane {

namespace {
constexpr int kTakeOverMilliseconds = 5000;
constexpr int kOwnershipCheckMilliseconds = 500;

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

// Starts `program --hold-clipboard` in a session of its own, reading the
// picture from `input` and saying "held" into `reply`. It keeps nothing of
// ours or of our caller's: a caller reading our output through a pipe
// (`x=$(pixvane capture full -c)`) would otherwise wait for the holder too.
bool startHolder(const QByteArray& program, int input, int reply) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    const bool prepared =
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, reply, STDOUT_FILENO) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &all) == 0;
    char* const arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(kHoldClipboardWord),
                               nullptr};
    pid_t holder = 0;
    const bool started = prepared && ::posix_spawn(&holder, program.constData(), &actions, &attributes,
                                                   arguments, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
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
    // The holder reads the picture from the start of the very file we wrote.
    if (::lseek(input.handle(), 0, SEEK_SET) != 0 ||
        !startHolder(QFile::encodeName(QCoreApplication::applicationFilePath()), input.handle(),
                     reply.handle())) {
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

int holdClipboard(const std::function<std::optional<bool>()>& ownedForReal) {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        return 2;
    }
    const QImage picture = QImage::fromData(input.readAll(), "PNG");
    if (picture.isNull()) {
        return 2;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // What the display server says when it can be asked; the toolkit's
    // belief otherwise.
    const auto stillOurs = [&] {
        const std::optional<bool> real = ownedForReal ? ownedForReal() : std::nullopt;
        return real.value_or(clipboard->ownsClipboard());
    };
    // Listening before taking it: a holder that lost the clipboard in
    // between (a newer holder, another program) would otherwise wait for
    // ever for a change it has already missed.
    QObject::connect(clipboard, &QClipboard::dataChanged, [&stillOurs] {
        if (!stillOurs()) {
            QCoreApplication::quit();
        }
    });
    clipboard->setImage(picture);
    // Owned once the X server has it; then the command may end. Whatever
    // the server said meanwhile is taken in before asking whether it is
    // still ours.
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    if (!stillOurs()) {
        return 0;  // a newer picture holds the clipboard already
    }
    // The toolkit may miss the loss altogether (a newer holder's request
    // that it ignores as older than its own): asked again now and then, so
    // that one holder is left, the one whose picture is on the clipboard.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&stillOurs] {
        if (!stillOurs()) {
            QCoreApplication::quit();
        }
    });
    check.start(kOwnershipCheckMilliseconds);
    return QCoreApplication::exec();
}

}  // namespace pixvane
