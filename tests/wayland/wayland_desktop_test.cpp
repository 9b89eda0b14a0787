// The program on a real Wayland desktop (the headless sway of
// scripts/with-headless-sway, with its desktop portal): still captures each
// equal to what grim, the wlroots desktops' own capture tool, takes, and
// the hotkeys of a desktop without global shortcuts.
#include "wayland/wayland_desktop.h"

#include "app/main_window.h"
#include "capture/capture_host.h"
#include "capture/region_overlay.h"
#include "capture/screen_capture.h"
#include "options/options_dialog.h"
#include "platform/hotkey_source.h"
#include "platform/platform_loader.h"
#include "support/copied_program.h"
#include "support/modal_window.h"
#include "support/places.h"
#include "support/same_pixels.h"
#include "wayland/portal_screenshot.h"
#include "wayland/wayland_backend.h"
#include "wayland/wayland_clipboard.h"
#include "wayland/wayland_screen_source.h"
#include "wayland/wlr_screencopy.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace pixvane {
namespace {

// Two full-screen windows of known pixels, one on each output.
class PatternedDesktop {
  public:
    PatternedDesktop() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (std::size_t i = 0; i < m_windows.size() && i < static_cast<std::size_t>(screens.size()); ++i) {
            m_windows[i].winId();
            m_windows[i].windowHandle()->setScreen(screens[static_cast<qsizetype>(i)]);
            m_windows[i].showFullScreen();
            exposed = QTest::qWaitForWindowExposed(&m_windows[i]) && exposed;
        }
        QTest::qWait(300);  // presented by the compositor, not only drawn
    }
    bool exposed = true;

  private:
    std::array<PatternWindow, 2> m_windows;
};

TEST(ScreencopyOnWayland, EveryOutputIsCopiedPixelForPixelAsGrimTakesIt) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    PatternedDesktop desktop;
    ASSERT_TRUE(desktop.exposed);

    const std::optional<std::vector<OutputPicture>> outputs = captureOutputsWithScreencopy();
    ASSERT_TRUE(outputs.has_value()) << "no screencopy";
    ASSERT_EQ(outputs->size(), 2u);
    for (const OutputPicture& output : *outputs) {
        SCOPED_TRACE(output.name);
        EXPECT_EQ(output.picture.size(), output.logical.size() * output.scale) << "every device pixel";
        EXPECT_EQ(output.picture, grimOfOutput(QString::fromStdString(output.name)));
    }
    const OutputPicture& first = outputs->at(0).name == "HEADLESS-1" ? outputs->at(0) : outputs->at(1);
    EXPECT_EQ(first.logical, QRect(0, 0, 1280, 720));
    EXPECT_EQ(first.scale, 1);
    // The window fills the output: its pattern, not a copy of it.
    for (const QPoint p : {QPoint(0, 0), QPoint(17, 3), QPoint(640, 360), QPoint(1279, 719)}) {
        EXPECT_EQ(first.picture.pixel(p), patternAt(p.x(), p.y())) << p.x() << "," << p.y();
    }
    const OutputPicture& second = outputs->at(0).name == "HEADLESS-2" ? outputs->at(0) : outputs->at(1);
    EXPECT_EQ(second.scale, 2);
    EXPECT_EQ(second.logical, QRect(1280, 0, 640, 360));
}

TEST(ScreencopyOnWayland, TheFullScreenHoldsEveryOutputAtItsOwnScaleSideBySide) {
    PatternedDesktop desktop;
    ASSERT_TRUE(desktop.exposed);
    WaylandScreenSource source;
    ASSERT_EQ(source.path(), WaylandScreenSource::Path::Screencopy);
    EXPECT_EQ(source.screenSize(), QSize(2560, 720));
    QImage screen;
    ASSERT_EQ(source.grab(QRect(QPoint(0, 0), source.screenSize()), screen), GrabStatus::Ok);
    EXPECT_EQ(screen.size(), QSize(2560, 720));
    const std::vector<ScreenPart> parts = source.monitorParts();
    ASSERT_EQ(parts.size(), 2u);
    for (const ScreenPart& part : parts) {
        SCOPED_TRACE(part.monitor.toStdString());
        EXPECT_EQ(screen.copy(part.pixels), grimOfOutput(part.monitor));
    }
    EXPECT_EQ(parts[0].pixels, QRect(0, 0, 1280, 720));
    EXPECT_EQ(parts[1].pixels, QRect(1280, 0, 1280, 720));
    // An area reaching past the screen: black there, as on X11.
    QImage corner;
    ASSERT_EQ(source.grab(QRect(2550, 710, 20, 20), corner), GrabStatus::Ok);
    EXPECT_EQ(corner.copy(0, 0, 10, 10), screen.copy(2550, 710, 10, 10));
    EXPECT_EQ(corner.pixel(15, 15), qRgb(0, 0, 0));
}

TEST(PortalOnWayland, TheWholeDesktopComesThroughThePortalAsGrimTakesIt) {
    PatternedDesktop desktop;
    ASSERT_TRUE(desktop.exposed);
    const PortalShot shot = takePortalScreenshot(QDBusConnection::sessionBus(), false);
    ASSERT_FALSE(shot.picture.isNull()) << shot.why.toStdString();
    EXPECT_EQ(shot.picture, grimOf());
    // The wlroots portal hands over grim's picture of the whole layout, at
    // the largest scale (the scale-1 output enlarged): only screencopy
    // keeps every output at its own scale.
    EXPECT_EQ(shot.picture.size(), QSize(3840, 1440));

    // The screen source falls back on the portal where the compositor has
    // no screen copy (here: a display that is not there).
    WaylandScreenSource source("no-such-wayland-display");
    ASSERT_EQ(source.path(), WaylandScreenSource::Path::Portal);
    QImage screen;
    ASSERT_EQ(source.grab(QRect(QPoint(0, 0), source.screenSize()), screen), GrabStatus::Ok);
    EXPECT_TRUE(samePixels(screen, grimOf()));
    const std::vector<ScreenPart> parts = source.monitorParts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].pixels, QRect(0, 0, 2560, 1440)) << "each monitor where the portal's picture has it";
    EXPECT_EQ(parts[1].pixels, QRect(2560, 0, 1280, 720));
}

class StillHost : public CaptureHost {
  public:
    bool stepAside() override { return false; }
    void comeBack() override {}
};

// Wayland lets no program take keys: Escape and the arrows reach the overlay.
class NoKeys : public HotkeySource {
  public:
    int registerHotkey(Qt::Key /*key*/, Qt::KeyboardModifiers /*modifiers*/) override { return 0; }
    void releaseHotkey(int /*identifier*/) override {}
    bool takesSystemKeys() const override { return false; }
};

class RegionOnWayland : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_pointer.ready()) << "no virtual pointer";
        QObject::connect(
            &m_capture, &ScreenCapture::captured,
            [this](const QImage& picture, CaptureKind /*how*/) { m_pictures.push_back(picture); });
        QObject::connect(&m_capture, &ScreenCapture::failed,
                         [this](const QString& why) { m_failures.push_back(why); });
    }
    // Shows the overlays and waits until the compositor has made each one
    // cover its output.
    bool showOverlays() {
        m_capture.BeginRegionCapture();
        const bool shown = QTest::qWaitFor([this] {
            const auto& overlays = m_capture.overlays();
            return overlays.size() == 2 &&
                   std::all_of(overlays.begin(), overlays.end(), [](const auto& overlay) {
                       return overlay->isVisible() && overlay->windowHandle()->isExposed() &&
                              overlay->geometry().size() == overlay->screen()->geometry().size();
                   });
        });
        QTest::qWait(300);  // mapped by the compositor, not only drawn
        return shown;
    }
    void drag(QPoint from, QPoint to) {
        m_pointer.moveTo(from);
        QTest::qWait(100);
        m_pointer.press();
        QTest::qWait(50);
        m_pointer.moveTo((from + to) / 2);
        QTest::qWait(50);
        m_pointer.moveTo(to);
        QTest::qWait(50);
        m_pointer.release();
    }

    VirtualPointer m_pointer{QSize(1920, 720)};
    QTemporaryDir m_dir;
    StillHost m_host;
    WaylandScreenSource m_screen;
    NoKeys m_keys;
    ScreenCapture m_capture{m_host, m_screen, m_keys, placesBeside(m_dir.path())};
    std::vector<QImage> m_pictures;
    std::vector<QString> m_failures;
};

TEST_F(RegionOnWayland, ADragOverEitherMonitorTakesItsDevicePixelsAsGrimDoes) {
    // Corners in the layout's logical pixels. The picture is what lies
    // inside the rubber band's two-pixel margin, in device pixels: one
    // logical pixel on the scale-2 monitor.
    const struct {
        const char* name;
        QPoint from, to;
        QRect inside;  // logical, for grim
        QSize pixels;
    } cases[] = {
        {"scale 1", {100, 50}, {400, 300}, QRect(102, 52, 296, 246), QSize(296, 246)},
        {"scale 1, dragged up and left", {700, 600}, {500, 400}, QRect(502, 402, 196, 196), QSize(196, 196)},
        {"scale 2", {1380, 50}, {1580, 200}, QRect(1381, 51, 198, 148), QSize(396, 296)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh windows each time: sway hides a full-screen window that
        // another one covered, once that one goes.
        const PatternedDesktop desktop;
        ASSERT_TRUE(desktop.exposed);
        m_pictures.clear();
        // The headless desktop draws the pointer into the screen's pixels:
        // kept out of the areas compared.
        m_pointer.moveTo(QPoint(1270, 710));
        const QImage grim = grimOfArea(c.inside);
        ASSERT_NE(grim.pixel(0, 0), grim.pixel(7, 3)) << "the pattern is on this monitor";
        ASSERT_TRUE(showOverlays());
        drag(c.from, c.to);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_pictures.empty(); }, 5000)) << "no picture";
        EXPECT_TRUE(m_failures.empty());
        EXPECT_EQ(m_pictures.front().size(), c.pixels);
        EXPECT_TRUE(samePixels(m_pictures.front(), grim));
    }
}

TEST_F(RegionOnWayland, KeysTypedDuringADragNudgeTheCornerAndEscapeCancels) {
    // A keyboard on the seat for the whole test (wtype's, idle), so that the
    // program has its keyboard before the keys typed below arrive.
    QProcess keyboard;
    keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("60000")});
    ASSERT_TRUE(keyboard.waitForStarted());
    const PatternedDesktop desktop;
    ASSERT_TRUE(desktop.exposed);
    m_pointer.moveTo(QPoint(1270, 710));
    const QImage grim = grimOfArea(QRect(102, 52, 299, 246));
    ASSERT_TRUE(showOverlays());
    m_pointer.moveTo(QPoint(100, 50));
    m_pointer.press();  // the click gives this monitor's overlay the keyboard
    m_pointer.moveTo(QPoint(400, 300));
    QTest::qWait(100);
    // The desktop does not let a program move the pointer: the corner moves
    // from where the last nudge left it, one pixel per key.
    for (const char* key : {"Right", "Right", "Right"}) {
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("wtype"), {QStringLiteral("-k"), QString::fromLatin1(key)}), 0);
        QTest::qWait(50);
    }
    m_pointer.release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_pictures.empty(); }, 5000)) << "no picture";
    EXPECT_EQ(m_pictures.front().size(), QSize(299, 246));
    EXPECT_TRUE(samePixels(m_pictures.front(), grim));

    m_pictures.clear();
    ASSERT_TRUE(showOverlays());
    bool cancelled = false;
    QObject::connect(&m_capture, &ScreenCapture::cancelled, [&cancelled] { cancelled = true; });
    ASSERT_EQ(QProcess::execute(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("Escape")}),
              0);
    EXPECT_TRUE(QTest::qWaitFor([&cancelled] { return cancelled; }, 5000));
    EXPECT_TRUE(m_capture.overlays().empty());
    EXPECT_TRUE(m_pictures.empty());
    keyboard.kill();
    keyboard.waitForFinished();
}

// Asks sway through its IPC, as a user's script would; whether it did it.
bool swaymsg(const QString& command) {
    QProcess message;
    message.start(QStringLiteral("swaymsg"), {command});
    return message.waitForFinished(10000) && message.exitCode() == 0;
}

TEST_F(RegionOnWayland, TheFocusedWindowIsTakenAsGrimTakesItsArea) {
    // A floating window (sway floats one of a fixed size) on the scale-2
    // monitor, away from its corner, with a 3-pixel border: the window's
    // outer rectangle is 306 x 206.
    PatternWindow window;
    window.setWindowTitle(QStringLiteral("focused-window-test"));
    window.setFixedSize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([] {
        return swaymsg(QStringLiteral(
            "[title=\"focused-window-test\"] border pixel 3, move absolute position 1400 50, focus"));
    }));
    QTest::qWait(500);

    int noWindow = 0;
    QObject::connect(&m_capture, &ScreenCapture::noActiveWindow, [&noWindow] { ++noWindow; });
    m_capture.CaptureActiveWindow(ScreenCapture::Settle::OnlyAfterSteppingAside);
    ASSERT_TRUE(m_failures.empty()) << m_failures[0].toStdString();
    ASSERT_EQ(m_pictures.size(), 1u);
    const QImage grim = grimOfArea(QRect(1400, 50, 306, 206));
    EXPECT_EQ(grim.size(), QSize(612, 412)) << "every device pixel of the scale-2 monitor";
    EXPECT_TRUE(samePixels(m_pictures[0], grim));

    // Where the desktop names no window, the capture says so rather than
    // take a wrong one.
    const QByteArray socket = qgetenv("SWAYSOCK");
    qunsetenv("SWAYSOCK");
    m_capture.CaptureActiveWindow(ScreenCapture::Settle::OnlyAfterSteppingAside);
    qputenv("SWAYSOCK", socket);
    EXPECT_EQ(m_pictures.size(), 1u) << "never a wrong picture";
    ASSERT_EQ(m_failures.size(), 1u);
    EXPECT_TRUE(m_failures[0].contains(QStringLiteral("选区截图"))) << m_failures[0].toStdString();
    EXPECT_EQ(noWindow, 0);
}

// Hyprland's socket as Hyprland serves it: one request per connection,
// answered, then closed. Runs on a thread of its own, since the capture
// asks it and waits.
class HyprlandStandIn {
  public:
    HyprlandStandIn(const QString& folder, QByteArray answer) : m_answer(std::move(answer)) {
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.socket.sock"));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(),
                    std::min(sizeof(address.sun_path) - 1, std::size_t(path.size())));
        listening = ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                    ::listen(m_listener, 1) == 0;
        m_thread = std::thread([this] {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::array<char, 256> request{};
            const ssize_t got = ::read(client, request.data(), request.size());
            m_request = QByteArray(request.data(), static_cast<qsizetype>(std::max<ssize_t>(got, 0)));
            (void)::write(client, m_answer.constData(), static_cast<std::size_t>(m_answer.size()));
            ::close(client);
        });
    }
    ~HyprlandStandIn() {
        ::shutdown(m_listener, SHUT_RDWR);  // ends a wait for a request that never came
        if (m_thread.joinable()) {
            m_thread.join();
        }
        ::close(m_listener);
    }
    HyprlandStandIn(const HyprlandStandIn&) = delete;
    HyprlandStandIn& operator=(const HyprlandStandIn&) = delete;
    // What it was asked, once asked (the thread has ended).
    QByteArray request() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_request;
    }
    bool listening = false;

  private:
    QByteArray m_answer;
    QByteArray m_request;
    int m_listener = -1;
    std::thread m_thread;
};

TEST_F(RegionOnWayland, OnHyprlandTheActiveWindowIsTheOneItsSocketNames) {
    // The screen copy is sway's; what names the window is a stand-in for
    // Hyprland's socket, in the runtime folder where Hyprland keeps it.
    const PatternedDesktop desktop;
    ASSERT_TRUE(desktop.exposed);
    m_pointer.moveTo(QPoint(1270, 710));
    const QByteArray desktopNames = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "Hyprland");
    qputenv("HYPRLAND_INSTANCE_SIGNATURE", "pixvane-test");
    HyprlandStandIn hyprland(
        qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/hypr/pixvane-test"),
        R"({"address": "0x5a", "at": [1400, 50], "size": [306, 206], "monitor": 1, "title": "x"})");
    ASSERT_TRUE(hyprland.listening);
    m_capture.CaptureActiveWindow(ScreenCapture::Settle::OnlyAfterSteppingAside);
    qputenv("XDG_CURRENT_DESKTOP", desktopNames);
    qunsetenv("HYPRLAND_INSTANCE_SIGNATURE");
    EXPECT_EQ(hyprland.request(), QByteArrayLiteral("j/activewindow"));
    ASSERT_TRUE(m_failures.empty()) << m_failures[0].toStdString();
    ASSERT_EQ(m_pictures.size(), 1u);
    const QImage grim = grimOfArea(QRect(1400, 50, 306, 206));
    EXPECT_EQ(m_pictures[0].size(), QSize(612, 412)) << "every device pixel of the scale-2 monitor";
    EXPECT_TRUE(samePixels(m_pictures[0], grim));
}

TEST(HotkeysOnWayland, WithoutTheDesktopsGlobalShortcutsTheHotkeyPageGivesSwaysBindings) {
    // sway's portal has no global shortcuts.
    const std::unique_ptr<LoadedPlatform> platform = loadPlatform(
        {{DesktopSession::Wayland, makeWaylandBackend}}, QProcessEnvironment::systemEnvironment());
    QTemporaryDir dir;
    const AppContext context = platform->context(placesBeside(dir.path()));
    ASSERT_TRUE(QTest::qWaitFor([&context] { return context.hotkeys->systemKeysKnown(); }, 15000));
    EXPECT_FALSE(context.hotkeys->takesSystemKeys());
    EXPECT_EQ(context.abilities.window, DesktopAbilities::WindowCapture::Active) << "named by sway's IPC";
    MainWindow window(context);
    window.show();
    EXPECT_EQ(context.abilities.bindings, BindingPlace::SwayConfig);
    QStringList commands;
    whenModalOpens<OptionsDialog>(&window, [&commands](OptionsDialog& options) {
        for (int i = 1; i <= 4; ++i) {
            if (const auto* line = options.findChild<QLineEdit*>(QStringLiteral("命令框%1").arg(i))) {
                // "bindsym F10 exec /path/to/pixvane capture full": all but the path.
                commands << line->text().section(QLatin1Char(' '), 0, 2) + QLatin1Char(' ') +
                                line->text().section(QLatin1Char(' '), 4);
            }
        }
    });
    window.openOptions(OptionsPage::Hotkeys);
    EXPECT_EQ(commands, (QStringList{QStringLiteral("bindsym F10 exec capture full"),
                                     QStringLiteral("bindsym F11 exec capture window"),
                                     QStringLiteral("bindsym F12 exec capture region"),
                                     QStringLiteral("bindsym F5 exec stop")}));
}

TEST(CommandLineOnWayland, AFullCaptureIsSavedAndLeftOnTheClipboardAsGrimTakesIt) {
    const PatternedDesktop desktop;
    ASSERT_TRUE(desktop.exposed);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("pixvane"));
    ASSERT_TRUE(copyProgram(program));
    const QString file = dir.filePath(QStringLiteral("full.png"));
    QProcess capture;
    capture.start(program, {QStringLiteral("capture"), QStringLiteral("full"), QStringLiteral("-c"),
                            QStringLiteral("-o"), file});
    ASSERT_TRUE(capture.waitForFinished(30000));
    ASSERT_EQ(capture.exitCode(), 0) << capture.readAllStandardError().toStdString();
    const QImage saved(file);
    ASSERT_EQ(saved.size(), QSize(2560, 720)) << "both outputs, each at its own scale";
    for (const auto& [monitor, left] : {std::pair{"HEADLESS-1", 0}, {"HEADLESS-2", 1280}}) {
        EXPECT_TRUE(samePixels(saved.copy(left, 0, 1280, 720), grimOfOutput(QString::fromLatin1(monitor))))
            << monitor;
    }
    // The command has ended; the picture stays on the clipboard.
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--type"), QStringLiteral("image/png")});
    ASSERT_TRUE(paste.waitForFinished(10000));
    EXPECT_TRUE(samePixels(QImage::fromData(paste.readAllStandardOutput(), "PNG"), saved));
}

// What another program reads from the clipboard, as `type`.
QByteArray pasted(const QString& type) {
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("--type"), type});
    paste.waitForFinished(10000);
    return paste.readAllStandardOutput();
}

// A capture by a hotkey copies from a program without the keyboard, which
// the desktop does not let set the clipboard itself.
TEST(ClipboardOnWayland, WhatAProgramWithoutTheKeyboardCopiesReachesOtherPrograms) {
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    WaylandClipboard clipboard;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(10, 120, 230));
    picture.setPixel(3, 4, qRgb(250, 0, 0));
    clipboard.putPicture(picture);
    EXPECT_TRUE(samePixels(QImage::fromData(pasted(QStringLiteral("image/png")), "PNG"), picture));
    const QString text = QStringLiteral("pixvane capture full 截图");
    clipboard.putText(text);
    EXPECT_EQ(QString::fromUtf8(pasted(QStringLiteral("text/plain;charset=utf-8"))), text);
}

TEST(CommandLineOnWayland, ARecordingMadeHerePlaysItselfAndItsEndIsAnsweredFromTheKeyboard) {
    // A keyboard on the seat for the whole test (wtype's, idle).
    QProcess keyboard;
    keyboard.start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("60000")});
    ASSERT_TRUE(keyboard.waitForStarted());
    auto desktop = std::make_unique<PatternedDesktop>();
    ASSERT_TRUE(desktop->exposed);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("pixvane"));
    ASSERT_TRUE(copyProgram(program));
    const QString file = dir.filePath(QStringLiteral("wayland.exe"));

    QProcess recording;
    recording.start(program, {QStringLiteral("record"), QStringLiteral("-o"), file});
    ASSERT_TRUE(recording.waitForReadyRead(20000)) << "the recording did not start";
    QTest::qWait(1500);
    QProcess stop;
    stop.start(program, {QStringLiteral("stop")});
    ASSERT_TRUE(stop.waitForFinished(20000));
    EXPECT_EQ(stop.exitCode(), 0) << stop.readAllStandardError().toStdString();
    ASSERT_TRUE(recording.waitForFinished(20000));
    EXPECT_EQ(recording.exitCode(), 0) << recording.readAllStandardError().toStdString();

    // The file is the player with the recording: it plays, says it has
    // reached the end in a box that has the keyboard, and ends with 0 once
    // Enter answers it. Started as from a file manager: no full-screen
    // window of the test's in front keeps the keyboard.
    desktop.reset();
    QProcess player;
    player.start(file, {});
    ASSERT_TRUE(player.waitForStarted());
    bool ended = false;
    for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
        QTest::qWait(1000);
        QProcess::execute(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("Return")});
        ended = player.waitForFinished(500);
    }
    ASSERT_TRUE(ended) << "the recording did not play to its end, or its box did not take Enter";
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    keyboard.kill();
    keyboard.waitForFinished();
}

}  // namespace
}  // namespace pixvane
