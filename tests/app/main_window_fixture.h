#pragma once

#include "app/current_picture.h"
#include "app/main_window.h"
#include "capture/region_overlay.h"
#include "capture/screen_capture.h"
#include "support/fake_desktop.h"
#include "support/places.h"
#include "support/scripted_dialogs.h"
#include "widgets/drawing_board.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace pixvane {

// A main window on the offscreen platform, with a picture for a screen and
// hotkeys the test presses: nothing here touches an X server.
class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    static QImage fakeScreen() { return patternedScreen(); }

    MainWindow& start() {
        AppContext context{placesBeside(m_dir.path()),
                           &m_dialogs,
                           [this] {
                               // The first is the main window's; the recorder
                               // makes one for each recording, on its thread.
                               auto screen = std::make_unique<FakeScreenSource>(fakeScreen());
                               screen->beforeGrab = m_recorderGrab;
                               if (m_screen == nullptr) {
                                   m_screen = screen.get();
                               }
                               return screen;
                           },
                           &m_hotkeys,
                           &m_notifier,
                           &m_launcher,
                           &m_clipboard,
                           m_abilities};
        m_window = std::make_unique<MainWindow>(std::move(context));
        // Hidden widgets get their resize events late; a shown window behaves as the user sees it.
        m_window->show();
        return *m_window;
    }
    template <typename T>
    T* child(const char* name) const {
        return m_window->findChild<T*>(QString::fromUtf8(name));
    }
    QWidget* client() const { return m_window->centralWidget(); }
    // Gives the client area exactly this size.
    void setClientSize(int width, int height) {
        m_window->setClientSize(QSize(width, height));
        ASSERT_EQ(client()->size(), QSize(width, height));
    }
    // A white picture of this size as the current one.
    void givePicture(int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::white);
        m_window->picture().set(picture);
    }

    void writeConfig(const QByteArray& text) {
        QFile file(m_dir.filePath(QStringLiteral("config.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    RegionOverlay* overlay() const { return m_window->capture().overlay(); }

    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    FakeHotkeySource m_hotkeys;
    FakeNotifier m_notifier;
    FakeLauncher m_launcher;
    ToolkitClipboard m_clipboard;
    // Whether the keys can be had follows m_hotkeys.systemKeys.
    DesktopAbilities m_abilities;
    FakeScreenSource* m_screen = nullptr;
    std::function<void()> m_recorderGrab;  // given to the screens made after the first
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace pixvane
