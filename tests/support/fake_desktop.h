#pragma once

#include "platform/clipboard.h"
#include "platform/desktop_backend.h"
#include "platform/hotkey_source.h"
#include "platform/notifier.h"
#include "platform/process_launcher.h"
#include "platform/screen_source.h"

#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pixvane {

// A 640 x 480 screen with a different colour at every pixel: a picture cut
// from the wrong place, or turned, never matches.
inline QImage patternedScreen() {
    QImage screen(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            screen.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 64 + (y / 256) * 16 + 7));
        }
    }
    return screen;
}

// A screen that is a picture: widget tests capture without an X server.
class FakeScreenSource : public ScreenSource {
  public:
    explicit FakeScreenSource(QImage screen) : m_screen(std::move(screen)) {}

    QSize screenSize() const override { return m_screen.size(); }
    QSize currentScreenSize() override { return m_screen.size(); }
    int depth() const override { return m_depth; }
    GrabStatus grab(const QRect& area, QImage& out) override {
        if (beforeGrab) {
            beforeGrab();
        }
        if (m_refusedDepth) {
            return GrabStatus::UnsupportedDepth;
        }
        out = m_screen.copy(area);  // outside the picture: black
        return GrabStatus::Ok;
    }
    std::optional<QPoint> pointerPosition() override { return QPoint(0, 0); }
    std::optional<QRect> activeWindowRect() override { return activeWindow; }
    std::vector<ScreenPart> monitorParts() override { return parts; }

    // Pretends the display has `depth` bits that cannot be read.
    void refuseDepth(int depth) {
        m_depth = depth;
        m_refusedDepth = true;
    }

    std::optional<QRect> activeWindow;
    // Each monitor's share where windows cover one monitor only (Wayland).
    std::vector<ScreenPart> parts;
    // Runs at every grab, on the grabbing thread: lets a test hold a recorder
    // in the middle of a pass.
    std::function<void()> beforeGrab;

  private:
    QImage m_screen;
    int m_depth = 24;
    bool m_refusedDepth = false;
};

// Hotkeys that are pressed by the test. Keys listed in `heldByOthers` are
// refused, as when another program has them.
class FakeHotkeySource : public HotkeySource {
  public:
    struct Registration {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };

    int registerHotkey(Qt::Key key, Qt::KeyboardModifiers modifiers) override {
        registrations.push_back({key, modifiers});
        if (heldByOthers.count(key) != 0 || !systemKeys) {
            return 0;
        }
        const int identifier = m_next++;
        active[identifier] = {key, modifiers};
        return identifier;
    }
    void releaseHotkey(int identifier) override {
        if (active.erase(identifier) != 0) {
            released.push_back(identifier);
        }
    }
    // Presses `key` as the user would: only a registered key reaches us.
    bool press(Qt::Key key) {
        for (const auto& [identifier, registration] : active) {
            if (registration.key == key) {
                emit pressed(identifier);
                return true;
            }
        }
        return false;
    }

    bool takesSystemKeys() const override { return systemKeys; }

    std::set<Qt::Key> heldByOthers;
    // False: a desktop that lets no program take keys.
    bool systemKeys = true;
    std::map<int, Registration> active;
    std::vector<Registration> registrations;  // every attempt, refused ones too
    std::vector<int> released;

  private:
    int m_next = 1;
};

class FakeNotifier : public Notifier {
  public:
    bool notify(const QString& title, const QString& text) override {
        notes.push_back({title, text});
        return serviceRuns;
    }
    bool serviceRuns = true;
    std::vector<std::pair<QString, QString>> notes;
};

// Remembers what would have been started.
class FakeLauncher : public ProcessLauncher {
  public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    bool startDetached(const QString& program, const QStringList& arguments) override {
        started.push_back({program, arguments});
        return succeeds;
    }
    bool succeeds = true;  // false: as on a desktop with nothing to start
    std::vector<Start> started;
};

// A desktop whose screen is a picture and whose keys the test presses.
class FakeBackend : public DesktopBackend {
  public:
    explicit FakeBackend(QImage screen) : m_screen(std::move(screen)) {}
    ScreenSourceFactory screens() const override {
        return [screen = m_screen] { return std::make_unique<FakeScreenSource>(screen); };
    }
    HotkeySource& hotkeys() override { return fakeHotkeys; }
    Clipboard& clipboard() override { return m_clipboard; }
    DesktopAbilities abilities() const override { return {}; }

    FakeHotkeySource fakeHotkeys;

  private:
    QImage m_screen;
    ToolkitClipboard m_clipboard;
};

}  // namespace pixvane
