#pragma once

#include "app/artwork.h"
#include "settings/config/hotkey_table.h"

#include <array>
#include <optional>

namespace pixvane {

// Everything the user can ask of the main window. The menus, the toolbar and
// the hotkeys all name their command here, and MainWindow::run carries it out.
enum class Command {
    StartRecording,
    PlayRecording,
    PlayRecordingFromToolbar,  // asks for the file in the recordings folder without creating it
    CaptureFullScreen,
    CaptureActiveWindow,
    CaptureWindowBehind,  // the toolbar's: steps aside for the window behind
    BeginRegionCapture,
    StopRecording,
    SavePicture,
    SavePictureFromToolbar,  // says so when there is no picture
    ClearPicture,
    OpenProcessor,
    OpenOptions,
    HotkeyOptions,
    AdvancedOptions,
    About,
    ExitProgram,
};

// False for the commands whose part of the program is not there yet, and for
// the two menu items that are never enabled: they are shown disabled rather
// than doing nothing when chosen.
bool isCommandAvailable(Command command);

struct MenuItem {
    const char* text = nullptr;  // nullptr: a separator
    Command command = Command::About;
};

struct MenuTable {
    const char* title;
    std::array<MenuItem, 8> items;
    int count;
};

// The four menus of the menu bar, in order.
const std::array<MenuTable, 4>& menuTable();

struct ToolbarButton {
    const char* caption = nullptr;  // nullptr: a separator
    const char* tooltip = nullptr;
    ToolIcon icon = ToolIcon::Record;
    Command command = Command::About;
};

inline constexpr int kToolbarPositions = 16;
const std::array<ToolbarButton, kToolbarPositions>& toolbarTable();

Command commandForHotkey(HotkeyAction action);

}  // namespace pixvane
