#include "wayland/kwin_screenshot.h"

#include "common/whole_file.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStringList>
#include <QVariantMap>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace pixvane {

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
// KWin's answer to a program whose .desktop file does not name the interface.
const QString kNotAllowed = QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized");
// A side longer than this, or more bytes than this, is no picture of screens.
constexpr quint32 kMostSide = 1U << 15;
constexpr qint64 kMostBytes = qint64{1} << 30;
// The answer comes on another thread, unseen by poll(): while it is awaited,
// the pipe is looked at in slices this long.
constexpr int kSliceMs = 10;
constexpr qint64 kChunk = 1 << 16;

// How KWin says its pixels lie in the pipe.
struct Layout {
    int width = 0;
    int height = 0;
    qint64 stride = 0;
    qint64 rowBytes = 0;  // the pixels' own bytes in a row, without padding
    QImage::Format format = QImage::Format_Invalid;
};

// The D-Bus "u" under `key`; none when it is missing or of another type.
std::optional<quint32> unsignedEntry(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    if (value.metaType() != QMetaType::fromType<uint>()) {
        return std::nullopt;
    }
    return value.toUInt();
}

std::optional<Layout> layoutOf(const QDBusMessage& reply, QString& why) {
    if (reply.signature() != QLatin1String("a{sv}")) {
        why = QStringLiteral("KWin 的回答不是预期的形式（%1）。").arg(reply.signature());
        return std::nullopt;
    }
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    const QString type = results.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("raw")) {
        why = QStringLiteral("KWin 给出的截图不是原始像素（%1），读不了。").arg(type);
        return std::nullopt;
    }
    const std::optional<quint32> width = unsignedEntry(results, QStringLiteral("width"));
    const std::optional<quint32> height = unsignedEntry(results, QStringLiteral("height"));
    const std::optional<quint32> stride = unsignedEntry(results, QStringLiteral("stride"));
    const std::optional<quint32> format = unsignedEntry(results, QStringLiteral("format"));
    if (!width || !height || !stride || !format) {
        why = QStringLiteral("KWin 对截图的描述不完整。");
        return std::nullopt;
    }
    if (*width == 0 || *height == 0 || *width > kMostSide || *height > kMostSide) {
        why = QStringLiteral("KWin 描述的截图尺寸不合理（%1×%2）。").arg(*width).arg(*height);
        return std::nullopt;
    }
    // Formats with a colour table cannot come through a pipe without it.
    const bool known = *format > QImage::Format_Indexed8 && *format < QImage::NImageFormats;
    if (!known) {
        why = QStringLiteral("KWin 给出的像素格式（%1）无法识别。").arg(*format);
        return std::nullopt;
    }
    Layout layout;
    layout.width = static_cast<int>(*width);
    layout.height = static_cast<int>(*height);
    layout.stride = *stride;
    layout.format = static_cast<QImage::Format>(*format);
    layout.rowBytes = (qint64{layout.width} * QImage::toPixelFormat(layout.format).bitsPerPixel() + 7) / 8;
    if (layout.stride < layout.rowBytes || layout.stride * layout.height > kMostBytes) {
        why = QStringLiteral("KWin 描述的每行字节数（%1）与截图宽度（%2）不符。").arg(*stride).arg(*width);
        return std::nullopt;
    }
    return layout;
}

QString whyRefused(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    if (name == kNotAllowed) {
        return QStringLiteral(
            "KWin 不允许本程序截图：它只答应这样的程序——.desktop 文件写有 "
            "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2，"
            "且 Exec 正是本程序的完整路径。");
    }
    if (name.endsWith(QLatin1String(".InvalidWindow")) || name.endsWith(QLatin1String(".NoActiveWindow"))) {
        return QStringLiteral("现在没有活动窗口可截。");
    }
    const QStringList absent = {QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                                QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")};
    if (absent.contains(name)) {
        return QStringLiteral("这个桌面没有提供 KWin 的截图接口（%1）。").arg(reply.errorMessage());
    }
    return QStringLiteral("KWin 没有给出截图（%1：%2）。").arg(name, reply.errorMessage());
}

// Reads what `fd` has now, at most up to `limit` bytes in all and one byte
// beyond, so that too many bytes show. Returns false at the pipe's end.
bool drain(int fd, QByteArray& bytes, qint64 limit) {
    while (bytes.size() <= limit) {
        const qint64 room = std::min(kChunk, limit + 1 - bytes.size());
        const qsizetype old = bytes.size();
        bytes.resize(old + room);
        const ssize_t n = ::read(fd, bytes.data() + old, static_cast<std::size_t>(room));
        bytes.resize(old + std::max<ssize_t>(n, 0));
        if (n == 0) {
            return false;
        }
        if (n < 0) {
            return errno == EINTR || errno == EAGAIN;
        }
    }
    return true;
}

QImage pictureFrom(const QByteArray& bytes, const Layout& layout) {
    // Row by row into an image of its own: KWin's stride need not suit QImage.
    QImage raw(layout.width, layout.height, layout.format);
    if (raw.isNull()) {
        return raw;
    }
    for (int y = 0; y < layout.height; ++y) {
        std::memcpy(raw.scanLine(y), bytes.constData() + y * layout.stride,
                    static_cast<std::size_t>(layout.rowBytes));
    }
    return raw.convertToFormat(raw.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

}  // namespace

bool kwinOffersScreenshot(const QDBusConnection& bus, KWinTarget target) {
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kKWin, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("Version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v")) {
        return false;
    }
    const QVariant version = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    if (version.metaType() != QMetaType::fromType<uint>()) {
        return false;
    }
    // The active window came with version 2 of the interface, the whole
    // workspace with version 3.
    return version.toUInt() >= (target == KWinTarget::ActiveWindow ? 2U : 3U);
}

KWinShot takeKWinScreenshot(const QDBusConnection& bus, KWinTarget target, int milliseconds) {
    KWinShot shot;
    if (!bus.isConnected()) {
        shot.why = QStringLiteral("没有桌面会话总线，无法通过 KWin 截图。");
        return shot;
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        shot.why = QStringLiteral("无法为 KWin 截图建立管道（%1）。")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return shot;
    }
    const FileDescriptor readEnd(ends[0]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    std::optional<QDBusPendingCall> call;
    {
        const FileDescriptor writeEnd(ends[1]);
        const bool window = target == KWinTarget::ActiveWindow;
        QDBusMessage message = QDBusMessage::createMethodCall(
            kKWin, kPath, kInterface,
            window ? QStringLiteral("CaptureActiveWindow") : QStringLiteral("CaptureWorkspace"));
        QVariantMap options;
        // Otherwise KWin scales the picture to logical pixels on a scaled screen.
        options.insert(QStringLiteral("native-resolution"), true);
        options.insert(QStringLiteral("include-cursor"), false);
        if (window) {
            options.insert(QStringLiteral("include-decoration"), true);
            options.insert(QStringLiteral("include-shadow"), false);
        }
        message << options << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.get()));
        call = bus.asyncCall(message, milliseconds);
    }  // our own write ends close here, but for the one the call keeps

    const QDeadlineTimer deadline(milliseconds);
    QDBusMessage reply;
    std::optional<Layout> layout;
    QByteArray bytes;
    bool open = true;
    while (!deadline.hasExpired()) {
        if (call && call->isFinished()) {
            reply = call->reply();
            // The call keeps the message it sent, and with it a write end:
            // the pipe can end only once the call is gone.
            call.reset();
            if (reply.type() != QDBusMessage::ReplyMessage) {
                break;
            }
            layout = layoutOf(reply, shot.why);
            if (!layout) {
                return shot;
            }
            bytes.reserve(layout->stride * layout->height + 1);
        }
        const qint64 limit = layout ? layout->stride * layout->height : kMostBytes;
        const bool reading = open && bytes.size() <= limit;
        if (!reading && !call) {
            break;
        }
        // Without the pipe to read (hardly ever, before the answer), poll()
        // only waits for the slice.
        const int wait =
            static_cast<int>(std::min<qint64>(deadline.remainingTime(), call ? kSliceMs : kMostBytes));
        pollfd pipe{readEnd.get(), POLLIN, 0};
        if (::poll(&pipe, reading ? 1 : 0, wait) > 0) {
            open = drain(readEnd.get(), bytes, limit);
        }
    }

    if (call || (layout && open && bytes.size() <= layout->stride * layout->height)) {
        shot.why = QStringLiteral("KWin 没有及时给出截图。");
        return shot;
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        shot.denied = reply.errorName() == kNotAllowed;
        shot.why = whyRefused(reply);
        return shot;
    }
    const qint64 described = layout->stride * layout->height;
    if (bytes.size() != described) {
        shot.why = QStringLiteral("KWin 送来的像素与它的描述不符：描述了 %1 字节，送来的%2。")
                       .arg(described)
                       .arg(bytes.size() > described ? QStringLiteral("更多")
                                                     : QStringLiteral("只有 %1 字节").arg(bytes.size()));
        return shot;
    }
    shot.picture = pictureFrom(bytes, *layout);
    if (shot.picture.isNull()) {
        shot.why = QStringLiteral("没有足够的内存放下 KWin 给出的截图。");
    }
    return shot;
}

}  // namespace pixvane
