#pragma once

#include "common/program_places.h"
#include "settings/config/hotkey_table.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace pixvane {

class Clipboard;
class Dialogs;

// The dialog's pages, in their order.
enum class OptionsPage { Save, Hotkeys, Advanced };

// What the hotkey page works on: the key each operation has now, and a way
// to move one at once, which answers an empty text or why it could not.
struct HotkeyBinding {
    std::function<HotkeyChoice(HotkeyAction)> current;
    std::function<QString(HotkeyAction, const HotkeyChoice&)> rebind;
    // Where the desktop lets no program take keys: what the user is to do,
    // and the line to bind for each operation the desktop can carry out, in
    // kHotkeys order. The page then shows these instead of keys.
    struct DesktopCommands {
        QString hint;
        std::vector<std::pair<HotkeyAction, QString>> lines;
        // The lines begin with their keys, which then tell them apart best;
        // otherwise the command's words at their end do.
        bool keysFirst = false;
    };
    DesktopCommands desktopCommands;
};

// "选项": how captures are saved, and which keys the four hotkeys are. Built
// afresh from config.ini at every opening; "保 存" writes what the save page
// shows and what the user changed on the hotkey page, "退 出" and closing
// write nothing.
class OptionsDialog : public QDialog {
    Q_OBJECT
  public:
    OptionsDialog(const ProgramPlaces& places, Dialogs& dialogs, Clipboard& clipboard, HotkeyBinding hotkeys,
                  QWidget* owner);

    // "保 存": false (the dialog stays open, the user was told why) when
    // config.ini could not be written or a hotkey could not be had.
    bool save();
    void showPage(OptionsPage page);

  private:
    void createSavePage(QWidget* page);
    void createHotkeyPage(QWidget* page);
    void createCommandList(QWidget* page);
    void createAdvancedPage(QWidget* page);
    void applyMode(bool automatic);
    void browse();
    void showOperation(int index);
    void onHotkeyControlsChanged();
    HotkeyChoice choiceOnPage() const;

    ProgramPlaces m_places;
    Dialogs& m_dialogs;
    Clipboard& m_clipboard;
    HotkeyBinding m_hotkeys;

    QTabWidget* m_pages = nullptr;  // 选择夹1
    // On the page "保存选项".
    QRadioButton* m_manual = nullptr;     // 单选框1
    QRadioButton* m_automatic = nullptr;  // 单选框2
    QLineEdit* m_folder = nullptr;        // 编辑框1
    QPushButton* m_browse = nullptr;      // 按钮1
    QRadioButton* m_bmp = nullptr;        // 单选框3
    QRadioButton* m_jpeg = nullptr;       // 单选框4
    // On the page "热键选项". Left null where the page lists the desktop's
    // commands instead: nothing can be chosen then, so nothing reaches them.
    QComboBox* m_operation = nullptr;   // 组合框1
    QCheckBox* m_shift = nullptr;       // 选择框2
    QCheckBox* m_control = nullptr;     // 选择框4
    QCheckBox* m_alt = nullptr;         // 选择框3
    QComboBox* m_key = nullptr;         // 组合框2
    QCheckBox* m_showWindow = nullptr;  // 选择框1
    // On the page "高级选项".
    QCheckBox* m_copyToClipboard = nullptr;      // 选择框5
    QSpinBox* m_delay = nullptr;                 // 数值框1
    QCheckBox* m_annotateAfterRegion = nullptr;  // 选择框6

    // What the user chose on the hotkey page, per operation; nothing until
    // a control of that operation was changed.
    std::array<std::optional<HotkeyChoice>, kHotkeys.size()> m_chosen{};
    // Settings the user touched: only these are written at "保 存".
    bool m_showWindowChanged = false;
    bool m_copyChanged = false;
    bool m_delayChanged = false;
    bool m_annotateChanged = false;
    // Set while showOperation fills the hotkey controls, so that filling
    // them is not taken for a choice.
    bool m_loadingPage = false;
};

}  // namespace pixvane
