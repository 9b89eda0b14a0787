// What sway's and Hyprland's sockets say about the focused window, read.
#include "wayland/compositor_ipc.h"

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// A sway tree: two outputs, a split of two windows, a floating one.
constexpr const char* kSwayTree = R"({
  "type": "root", "focused": false, "rect": {"x": 0, "y": 0, "width": 1920, "height": 720},
  "nodes": [
    {"type": "output", "name": "__i3", "focused": false, "nodes": []},
    {"type": "output", "name": "HEADLESS-1", "focused": false, "nodes": [
      {"type": "workspace", "name": "1", "focused": %WORKSPACE%, "nodes": [
        {"type": "con", "focused": false, "layout": "splith", "app_id": null,
         "rect": {"x": 0, "y": 0, "width": 1280, "height": 720}, "nodes": [
          {"type": "con", "focused": %LEFT%, "pid": 10, "app_id": "foot",
           "rect": {"x": 0, "y": 0, "width": 640, "height": 720}, "nodes": []},
          {"type": "con", "focused": false, "pid": 11, "app_id": null, "window": 4194307,
           "rect": {"x": 640, "y": 0, "width": 640, "height": 720}, "nodes": []}]}],
       "floating_nodes": [
          {"type": "floating_con", "focused": %FLOATING%, "pid": 12, "app_id": "pixvane",
           "rect": {"x": 1400, "y": 75, "width": 304, "height": 202},
           "deco_rect": {"x": 120, "y": 50, "width": 304, "height": 25}, "nodes": []}]}]}]})";

// The three %...% markers in kSwayTree become true or false, so each case picks which node is
// focused; QByteArray::replace edits `json` in place and returns it, so the chain builds a single
// string.
QByteArray tree(bool workspace, bool left, bool floating) {
    QByteArray json(kSwayTree);
    const auto flag = [](bool on) { return on ? QByteArrayLiteral("true") : QByteArrayLiteral("false"); };
    return json.replace("%WORKSPACE%", flag(workspace))
        .replace("%LEFT%", flag(left))
        .replace("%FLOATING%", flag(floating));
}

// The focused left tiled con has the rect 0,0 640×720 in the tree, and that rect comes back
// unchanged.
TEST(CompositorIpc, TheFocusedWindowIsFoundInSwaysTreeTiledOrFloating) {
    EXPECT_EQ(focusedWindowInSwayTree(tree(false, true, false)), QRect(0, 0, 640, 720));
    // The floating con's rect starts at y 75 with height 202, and its 25-high deco_rect lies above
    // it, so the result is y 75−25 = 50 and height 202+25 = 227; x and width come from `rect`
    // (1400, 304), not from deco_rect's x of 120.
    EXPECT_EQ(focusedWindowInSwayTree(tree(false, false, true)), QRect(1400, 50, 304, 227))
        << "with its title bar";
    // An empty workspace focused: no window to take.
    EXPECT_EQ(focusedWindowInSwayTree(tree(true, false, false)), std::nullopt);
    // Text that does not parse as JSON yields nullopt rather than an error.
    EXPECT_EQ(focusedWindowInSwayTree("not json"), std::nullopt);
}

TEST(CompositorIpc, HyprlandsActiveWindowIsItsPlaceAndSize) {
    EXPECT_EQ(
        activeWindowOfHyprland(R"({"address": "0x55", "at": [1290, 40], "size": [600, 400], "monitor": 1})"),
        QRect(1290, 40, 600, 400));
    // Hyprland answers in plain text when nothing is focused.
    EXPECT_EQ(activeWindowOfHyprland("Invalid"), std::nullopt);
    // A reply with no address and a zero size yields nullopt; this case does not tell which of the
    // two decides it.
    EXPECT_EQ(activeWindowOfHyprland(R"({"at": [0, 0], "size": [0, 0]})"), std::nullopt);
}

// XDG_CURRENT_DESKTOP may hold a colon-separated list, so "ubuntu:GNOME" still counts as GNOME; a
// name that only begins with "sway" gives Other, and so does an empty value.
TEST(CompositorIpc, TheDesktopIsReadFromTheSessionsDesktopNames) {
    const struct {
        const char* names;
        SessionDesktop desktop;
    } cases[] = {
        {"sway", SessionDesktop::Sway},
        {"Hyprland", SessionDesktop::Hyprland},
        {"ubuntu:GNOME", SessionDesktop::Gnome},
        {"KDE", SessionDesktop::Kde},
        {"", SessionDesktop::Other},
        {"swayfx-like:wlroots", SessionDesktop::Other},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(c.names));
        EXPECT_EQ(sessionDesktop(environment), c.desktop) << c.names;
    }
    // sway without its socket names nothing.
    QProcessEnvironment sway;
    sway.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    // Whether sway can name the focused window depends on SWAYSOCK being set, not on the socket
    // existing: once the variable is set this turns true, yet the lookup still returns nullopt
    // because nothing answers at that path.
    EXPECT_FALSE(desktopNamesFocusedWindow(sway));
    EXPECT_EQ(focusedWindowOfDesktop(sway), std::nullopt);
    sway.insert(QStringLiteral("SWAYSOCK"), QStringLiteral("/nonexistent/sway-ipc.sock"));
    EXPECT_TRUE(desktopNamesFocusedWindow(sway));
    EXPECT_EQ(focusedWindowOfDesktop(sway), std::nullopt) << "a socket that is not there";
}

}  // namespace
}  // namespace pixvane
