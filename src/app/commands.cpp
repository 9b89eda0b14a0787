/*
 * Holds the fixed tables behind the menu bar and the toolbar, and maps each hotkey action to its
 * Command. Each table is a function-local static, built on first use and returned by reference.
 */
#include "app/commands.h"

namespace pixvane {

const std::array<MenuTable, 4>& menuTable() {
    // Each menu has a title, up to eight slots where an empty item (null text) is a separator, and
    // a count of used slots, separators included. For example, the first menu has six commands and
    // two separators, filling all eight.
    static const std::array<MenuTable, 4> menus = {{
        {"捕获操作",
         {{{"开始录象", Command::StartRecording},
           {"播放录象", Command::PlayRecording},
           {},
           {"全屏截图", Command::CaptureFullScreen},
           {"窗口截图", Command::CaptureActiveWindow},
           {"选取截图", Command::BeginRegionCaptureFromMenu},
           {},
           {"退出程序", Command::ExitProgram}}},
         8},
        {"图片操作",
         {{{"图片处理", Command::OpenProcessor},
           {"标注图片", Command::AnnotatePicture},
           {},
           {"保存图片", Command::SavePicture},
           {"复制图片", Command::CopyPicture, QKeySequence::Copy},
           {"清除图片", Command::ClearPicture}}},
         6},
        {"程序设置",
         {{{"保存选项", Command::OpenOptions},
           {},
           {"热键选项", Command::HotkeyOptions},
           {},
           {"高级选项", Command::AdvancedOptions}}},
         5},
        {"帮助", {{{"关于", Command::About}}}, 1},
    }};
    return menus;
}

const std::array<ToolbarButton, kToolbarPositions>& toolbarTable() {
    // The toolbar uses its own commands for play, window capture, region capture and save, not the
    // menu's. The empty entries carry no text or command.
    static const std::array<ToolbarButton, kToolbarPositions> buttons = {{
        {"开始录象", "开始屏幕录象", ToolIcon::Record, Command::StartRecording},
        {"播放录象", "播放录象文件", ToolIcon::Play, Command::PlayRecordingFromToolbar},
        {},
        {"全屏截图", "全屏截图", ToolIcon::FullScreen, Command::CaptureFullScreen},
        {"窗口截图", "活动窗口截图", ToolIcon::Window, Command::CaptureWindowBehind},
        {"自由截图", "指定范围截图", ToolIcon::Region, Command::BeginRegionCapture},
        {},
        {"保存图片", "保存截屏图片", ToolIcon::Save, Command::SavePictureFromToolbar},
        {"清除图片", "清除截屏图片", ToolIcon::Clear, Command::ClearPicture},
        {},
        {"图片处理", "打开图片处理器", ToolIcon::Processor, Command::OpenProcessor},
        {},
        {"选项", "选项", ToolIcon::Options, Command::OpenOptions},
        {},
        {"关于", "关于本程序", ToolIcon::About, Command::About},
        {"退出", "退出本程序", ToolIcon::Exit, Command::ExitProgram},
    }};
    return buttons;
}

Command commandForHotkey(HotkeyAction action) {
    // StopRecording, and any value outside the switch, map to Command::StopRecording.
    switch (action) {
        case HotkeyAction::FullScreen:
            return Command::CaptureFullScreen;
        case HotkeyAction::Window:
            return Command::CaptureActiveWindow;
        case HotkeyAction::Region:
            return Command::BeginRegionCapture;
        case HotkeyAction::StopRecording:
            break;
    }
    return Command::StopRecording;
}

}  // namespace pixvane
