#pragma once

#include "app/artwork.h"
#include "settings/config/hotkey_table.h"
#include "widgets/toolbar_builder.h"

#include <QKeySequence>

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
    BeginRegionCaptureFromMenu,  // freezes the screen once the menu has gone from it
    StopRecording,
    SavePicture,
    SavePictureFromToolbar,  // says so when there is no picture
    ClearPicture,
    CopyPicture,
    OpenProcessor,
    AnnotatePicture,
    OpenOptions,
    HotkeyOptions,
    AdvancedOptions,
    About,
    ExitProgram,
};

struct MenuItem {
    const char* text = nullptr;  // nullptr: a separator
    Command command = Command::About;
    QKeySequence::StandardKey shortcut = QKeySequence::UnknownKey;  // shown beside the text
};

struct MenuTable {
    const char* title;
    std::array<MenuItem, 8> items;
    int count;
};

// The four menus of the menu bar, in order.
const std::array<MenuTable, 4>& menuTable();

using ToolbarButton = ToolbarEntry<ToolIcon, Command>;

inline constexpr int kToolbarPositions = 16;
const std::array<ToolbarButton, kToolbarPositions>& toolbarTable();

Command commandForHotkey(HotkeyAction action);

}  // namespace pixvane
