#include "app/desktop_connection.h"

#include "cli/command_line.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace pixvane {

namespace {

struct Watch {
    std::function<void()> beforeExit;
    QtMessageHandler previous = nullptr;
    std::atomic<bool> connected{false};
    bool quietPlatform = false;
    std::mutex mutex;           // the platform's messages while starting
    std::string startMessages;  // kept to tell why the start failed
};

Watch& watch() {
    static Watch* const instance = new Watch;  // never destroyed: Qt may call late
    return *instance;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The displays this process was given, as the user set them.
std::string displaysText() {
    std::string text;
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const std::string value = environment(name);
        if (!value.empty()) {
            text += (text.empty() ? "" : "，") + std::string(name) + "=" + value;
        }
    }
    return text;
}

[[noreturn]] void endWith(const std::string& why) {
    Watch& w = watch();
    std::fprintf(stderr, "pixvane: %s\n", why.c_str());
    if (w.beforeExit) {
        w.beforeExit();
    }
    std::fflush(nullptr);
    ::_exit(kExitFailed);
}

bool lostConnection(const QString& text) {
    return text.startsWith(QLatin1String("The X11 connection broke")) ||
           text.startsWith(QLatin1String("The Wayland connection broke")) ||
           text.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    Watch& w = watch();
    if (lostConnection(text)) {
        endWith("与桌面的连接断开了：显示服务器或合成器已经退出。");
    }
    if (type == QtFatalMsg && !w.connected.load()) {
        std::string messages;
        {
            const std::lock_guard lock(w.mutex);
            messages = w.startMessages;
        }
        const std::string displays = displaysText();
        if (displays.empty()) {
            endWith("没有可以连接的桌面：DISPLAY 和 WAYLAND_DISPLAY 都没有设置。");
        }
        const bool unreachable = messages.find("could not connect to display") != std::string::npos ||
                                 messages.find("wl_display") != std::string::npos;
        // The toolkit's own first line goes along as the detail: a missing
        // library or plugin is named only there.
        const std::string detail =
            messages.empty() ? text.toStdString() : messages.substr(0, messages.find('\n'));
        endWith(unreachable ? "无法连接到桌面（" + displays + "）。"
                            : "无法启动图形界面：Qt 的平台插件无法在桌面（" + displays + "）上载入" +
                                  (detail.empty() ? std::string("。") : "：" + detail));
    }
    if (!w.connected.load()) {
        // The toolkit's English lines about a display that may not be
        // there: kept to tell the user why, in their words, if the start
        // fails, and shown as they are once it has gone well.
        const std::lock_guard lock(w.mutex);
        w.startMessages += text.toStdString() + "\n";
        return;
    }
    if (w.quietPlatform && context.category != nullptr && QByteArray(context.category).startsWith("qt.qpa")) {
        return;
    }
    if (w.previous != nullptr) {
        w.previous(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

}  // namespace

void watchDesktopConnection(std::function<void()> beforeExit, bool quietPlatform) {
    Watch& w = watch();
    w.beforeExit = std::move(beforeExit);
    w.quietPlatform = quietPlatform;
    w.previous = qInstallMessageHandler(handleMessage);
}

void desktopConnected() {
    Watch& w = watch();
    w.connected.store(true);
    // What was kept while starting is shown after all: the start went well,
    // and the lines may still matter to someone looking into a fault.
    std::string messages;
    {
        const std::lock_guard lock(w.mutex);
        messages.swap(w.startMessages);
    }
    if (!messages.empty() && !w.quietPlatform && w.previous != nullptr) {
        w.previous(QtWarningMsg, QMessageLogContext(), QString::fromStdString(messages).trimmed());
    }
}

}  // namespace pixvane
