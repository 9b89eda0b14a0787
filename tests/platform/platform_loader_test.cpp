// The loader picks the backend for the session it finds.
#include "platform/platform_loader.h"

#include "support/fake_desktop.h"

#include <gtest/gtest.h>

#include <string>

namespace pixvane {
namespace {

// Builds an environment that always has DISPLAY set, so only WAYLAND_DISPLAY differs between
// cases. A null QString leaves WAYLAND_DISPLAY out entirely, while a non-null empty one inserts it
// with no value.
QProcessEnvironment environmentWith(const QString& waylandDisplay) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    // This tests isNull rather than isEmpty because the empty-WAYLAND_DISPLAY case needs the
    // variable present but blank.
    if (!waylandDisplay.isNull()) {
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    }
    return environment;
}

// Each case offers factories for some sessions and counts how often each factory runs. For
// example, a Wayland session offered {X11, Wayland} must leave the counts at {0, 1}.
TEST(PlatformLoader, TheSessionDecidesWhichBackendIsMade) {
    struct Case {
        const char* what;
        QString waylandDisplay;
        std::vector<DesktopSession> offered;
        std::vector<int> expectedMade;  // per offer, how often it was made
    };
    const Case cases[] = {
        {"X11 session", QString(), {DesktopSession::X11, DesktopSession::Wayland}, {1, 0}},
        {"Wayland session",
         QStringLiteral("wayland-1"),
         {DesktopSession::X11, DesktopSession::Wayland},
         {0, 1}},
        {"an empty WAYLAND_DISPLAY is no Wayland session",
         QStringLiteral(""),
         {DesktopSession::X11, DesktopSession::Wayland},
         {1, 0}},
        {"Wayland, nothing for it: the X11 backend on XWayland",
         QStringLiteral("wayland-0"),
         {DesktopSession::X11},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The slots are indexed like the offers. Each factory captures made by reference and its
        // own i by value, so it bumps only its own slot.
        std::vector<int> made(c.offered.size(), 0);
        std::vector<BackendOffer> offers;
        for (std::size_t i = 0; i < c.offered.size(); ++i) {
            offers.push_back({c.offered[i], [&made, i] {
                                  ++made[i];
                                  return std::make_unique<FakeBackend>(QImage(4, 4, QImage::Format_RGB32));
                              }});
        }
        const auto platform = loadPlatform(offers, environmentWith(c.waylandDisplay));
        // The loader must return a platform in every case. This includes a Wayland session offered
        // only X11, where the X11 factory runs once.
        ASSERT_NE(platform, nullptr);
        EXPECT_EQ(made, c.expectedMade);
    }
    // With no offers at all, the loader returns null instead of a platform.
    EXPECT_EQ(loadPlatform({}, environmentWith(QString())), nullptr);
}

TEST(PlatformLoader, EveryContextHandsOutTheSameServices) {
    FakeBackend* backend = nullptr;
    const auto platform =
        loadPlatform({{DesktopSession::X11,
                       [&backend] {
                           auto made = std::make_unique<FakeBackend>(QImage(8, 6, QImage::Format_RGB32));
                           // The raw pointer is taken before the unique_ptr is returned to the
                           // loader, so the test can compare services against this backend.
                           backend = made.get();
                           return made;
                       }}},
                     environmentWith(QString()));
    ASSERT_NE(backend, nullptr);
    const AppContext first = platform->context(ProgramPlaces{});
    const AppContext second = platform->context(ProgramPlaces{});
    EXPECT_EQ(first.hotkeys, &backend->fakeHotkeys);
    EXPECT_EQ(first.hotkeys, second.hotkeys);
    EXPECT_EQ(first.dialogs, second.dialogs);
    EXPECT_EQ(first.notifier, second.notifier);
    EXPECT_EQ(first.launcher, second.launcher);
    ASSERT_NE(first.dialogs, nullptr);
    ASSERT_NE(first.notifier, nullptr);
    ASSERT_NE(first.launcher, nullptr);
    // The 8 × 6 size matches only the image handed to this fake, so it shows the screens come from
    // that backend.
    EXPECT_EQ(first.screens()->screenSize(), QSize(8, 6)) << "the backend's screens";
}

}  // namespace
}  // namespace pixvane
