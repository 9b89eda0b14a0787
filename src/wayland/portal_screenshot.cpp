#include "wayland/portal_screenshot.h"

#include "common/whole_file.h"
#include "wayland/portal_common.h"
#include "wayland/portal_response.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

namespace pixvane {

namespace {

// A picture file larger than this is not one of a screen.
constexpr off_t kMostFileBytes = off_t{1} << 30;

// The bytes of the file at `path` when it is a regular file of this user,
// reached without following a link; none otherwise.
std::optional<QByteArray> readOwnFile(const QString& path, QString& why) {
    const FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.isOpen() || ::fstat(fd.get(), &status) != 0) {
        why = QStringLiteral("无法打开桌面给出的截图文件 %1。").arg(path);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::getuid() || status.st_size > kMostFileBytes) {
        why = QStringLiteral("桌面给出的截图文件 %1 不是本用户的普通文件，没有读取。").arg(path);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(status.st_size));
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n =
            ::read(fd.get(), bytes.data() + filled, static_cast<std::size_t>(bytes.size() - filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        filled += n;
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

PortalShot takePortalScreenshot(const QDBusConnection& bus, bool interactive, int milliseconds) {
    PortalShot shot;
    if (!bus.isConnected()) {
        shot.why = QStringLiteral("没有桌面会话总线，无法通过桌面门户截图。");
        return shot;
    }
    // The answer comes as a signal on a path made of our name and a token
    // of ours: listened to before asking, so that it cannot come too soon.
    const QString token = newPortalToken();
    const QString requestPath = portalObjectPath(bus, QStringLiteral("request"), token);
    PortalResponse catcher;
    QDBusConnection connection(bus);
    connection.connect(kPortal, requestPath, kPortalRequest, QStringLiteral("Response"), &catcher,
                       SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), false);
    options.insert(QStringLiteral("interactive"), interactive);
    call << QString() << options;
    // The first call of a session may have to start the portal and its
    // backends, which takes seconds on a busy machine: the whole time
    // allowed goes to the call and the answer together.
    QElapsedTimer waited;
    waited.start();
    const QDBusMessage reply = connection.call(call, QDBus::Block, milliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        connection.disconnect(kPortal, requestPath, kPortalRequest, QStringLiteral("Response"), &catcher,
                              SLOT(onResponse(uint, QVariantMap)));
        shot.why = QStringLiteral("这个桌面没有提供截图门户（%1）。").arg(reply.errorMessage());
        return shot;
    }
    if (!catcher.response) {
        QTimer::singleShot(std::max<qint64>(milliseconds - waited.elapsed(), 0), &catcher.loop,
                           &QEventLoop::quit);
        catcher.loop.exec();
    }
    connection.disconnect(kPortal, requestPath, kPortalRequest, QStringLiteral("Response"), &catcher,
                          SLOT(onResponse(uint, QVariantMap)));
    if (!catcher.response) {
        shot.why = QStringLiteral("桌面门户没有及时给出截图。");
        return shot;
    }
    if (*catcher.response == 1) {
        shot.cancelled = true;
        shot.why = QStringLiteral("截图被取消了。");
        return shot;
    }
    const QUrl uri(catcher.results.value(QStringLiteral("uri")).toString());
    if (*catcher.response != 0 || !uri.isLocalFile()) {
        shot.why = QStringLiteral("桌面门户没有给出截图。");
        return shot;
    }
    const std::optional<QByteArray> bytes = readOwnFile(uri.toLocalFile(), shot.why);
    if (!bytes) {
        return shot;
    }
    shot.picture = QImage::fromData(*bytes).convertToFormat(QImage::Format_RGB32);
    if (shot.picture.isNull()) {
        shot.why = QStringLiteral("桌面门户给出的截图文件读不出图片。");
    }
    return shot;
}

}  // namespace pixvane
