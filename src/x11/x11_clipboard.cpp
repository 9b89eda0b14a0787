#include "x11/x11_clipboard.h"

#include "cli/command_line.h"
#include "x11/xcb_handles.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <optional>

extern char** environ;

namespace pixvane {

namespace {
constexpr int kTakeOverMilliseconds = 5000;
constexpr int kOwnershipCheckMilliseconds = 500;

// Whether the X server gives the CLIPBOARD selection to a window of this
// process's toolkit connection. The toolkit's own answer can be wrong: a
// request to take the selection that carries an older time than the
// owner's is ignored by the server without a word, and the toolkit then
// believes it owns a clipboard it never got. None when the toolkit does
// not run on X11.
std::optional<bool> toolkitOwnsClipboard() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) {
        return std::nullopt;
    }
    static constexpr char kClipboard[] = "CLIPBOARD";
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(kClipboard)), kClipboard), nullptr));
    if (!atom) {
        return false;
    }
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return false;
    }
    // A window belongs to the connection whose resource ids it was made from.
    const xcb_setup_t* setup = xcb_get_setup(c);
    return (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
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

bool X11Clipboard::putPictureToOutlive(const QImage& picture) {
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
    // What the display server says when it can be asked; the toolkit's
    // belief otherwise.
    const auto stillOurs = [&] {
        const std::optional<bool> real = toolkitOwnsClipboard();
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
