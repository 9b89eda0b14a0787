#pragma once

#include "settings/config/hotkey_table.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

#include "common/program_places.h"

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
    // Where the desktop lets no program take keys: the command line of each
    // operation, in kHotkeys order, for the user to bind in the desktop's
    // own keyboard settings. The page then shows these instead of keys.
    std::vector<QString> desktopCommands;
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
    QTabWidget* m_pages = nullptr;
    QRadioButton* m_manual = nullptr;
    QRadioButton* m_automatic = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QRadioButton* m_bmp = nullptr;
    QRadioButton* m_jpeg = nullptr;
    QComboBox* m_operation = nullptr;
    QCheckBox* m_shift = nullptr;
    QCheckBox* m_control = nullptr;
    QCheckBox* m_alt = nullptr;
    QComboBox* m_key = nullptr;
    QCheckBox* m_showWindow = nullptr;
    // What the user chose on the hotkey page, per operation; nothing until
    // a control of that operation was changed.
    std::array<std::optional<HotkeyChoice>, kHotkeys.size()> m_chosen{};
    bool m_showWindowChanged = false;
    QCheckBox* m_copyToClipboard = nullptr;
    QCheckBox* m_annotateAfterRegion = nullptr;
    QSpinBox* m_delay = nullptr;
    bool m_copyChanged = false;
    bool m_annotateChanged = false;
    bool m_delayChanged = false;
    bool m_loadingPage = false;
};

}  // namespace pixvane
