// OptionsDialog through its widgets, on the offscreen platform, with its
// config.ini in a temporary program directory.
#include "options/options_dialog.h"

#include "platform/clipboard.h"
#include "settings/config/hotkey_settings.h"
#include "settings/config/ini_file.h"
#include "settings/config/save_settings.h"
#include "support/scripted_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace pixvane {
namespace {

// Fixture whose temporary folder stands in for the program directory, so config.ini lives there;
// the hotkey binding is faked by m_keys, m_rebinds and m_refuse instead of real system keys.
class OptionsDialogTest : public ::testing::Test {
  public:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Each call builds a new dialog and replaces the previous one, so part() then searches only
    // the newest dialog; m_keys[a] inserts a default choice for an action the map lacks.
    OptionsDialog& open() {
        HotkeyBinding binding{[this](HotkeyAction a) { return m_keys[a]; },
                              [this](HotkeyAction a, const HotkeyChoice& c) {
                                  // Every rebind request is recorded before it is judged, so a
                                  // refused one still appears in m_rebinds.
                                  m_rebinds.emplace_back(a, c);
                                  // A non-empty m_refuse is handed back as the refusal reason and
                                  // m_keys keeps the old key, so a later lookup still reports it;
                                  // an empty QString means the key was taken.
                                  if (!m_refuse.isEmpty()) return m_refuse;
                                  m_keys[a] = c;
                                  return QString();
                              }};
        m_dialog = std::make_unique<OptionsDialog>(places(), m_dialogs, m_clipboard, binding, nullptr);
        m_dialog->show();
        return *m_dialog;
    }
    // Looks a widget up by object name among the current dialog's children, so it is only
    // meaningful after open().
    template <typename T>
    T& part(const char* name) {
        T* found = m_dialog->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // config.ini's path is derived from these places, and ini() is that same path as a QString.
    ProgramPlaces places() const { return placesBesideProgram(m_dir.path().toStdString()); }
    QString ini() const { return QString::fromStdString(configFilePath(places())); }
    QByteArray config() const {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void writeConfig(const QByteArray& text) const {
        QFile f(ini());
        // ASSERT inside a void helper aborts only this helper, not the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The folder shown when no Path is stored: the program directory plus 截屏文件 with a trailing
    // slash, e.g. "/tmp/xyz/截屏文件/".
    QString defaultFolder() const { return m_dir.path() + QStringLiteral("/截屏文件/"); }
    // 按钮2 is the save button, 按钮3 the exit button, per the geometry checks and the close test.
    void clickSave() { part<QPushButton>("按钮2").click(); }

    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    ToolkitClipboard m_clipboard;
    // The keys reported as in use; the hotkey page shows full-screen's {10} as F10 and the window
    // capture's {11} as F11.
    std::map<HotkeyAction, HotkeyChoice> m_keys = {{HotkeyAction::FullScreen, {10}},
                                                   {HotkeyAction::Window, {11}},
                                                   {HotkeyAction::Region, {12}},
                                                   {HotkeyAction::StopRecording, {5}}};
    // Stays empty unless the dialog asks to change a key, which the tests use to prove nothing was
    // applied.
    std::vector<std::pair<HotkeyAction, HotkeyChoice>> m_rebinds;
    QString m_refuse;
    std::unique_ptr<OptionsDialog> m_dialog;
};

TEST_F(OptionsDialogTest, FirstRunShowsManualSavingWithTheDefaultFolder) {
    OptionsDialog& d = open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("选项"));
    EXPECT_EQ(d.size(), QSize(287, 185));
    EXPECT_EQ(part<QTabWidget>("选择夹1").currentIndex(), 0);
    EXPECT_EQ(part<QTabWidget>("选择夹1").tabText(1), QStringLiteral("热键选项"));
    EXPECT_EQ(part<QPushButton>("按钮2").geometry(), QRect(120, 155, 64, 20));
    EXPECT_EQ(part<QPushButton>("按钮3").geometry(), QRect(207, 155, 64, 20));
    EXPECT_TRUE(part<QRadioButton>("单选框1").isChecked());
    auto& folder = part<QLineEdit>("编辑框1");
    EXPECT_EQ(folder.text(), defaultFolder());
    EXPECT_FALSE(folder.isEnabled());
    EXPECT_FALSE(part<QPushButton>("按钮1").isEnabled());
    // The disabled folder box takes the dialog's window colour as its base, so it reads as greyed
    // out.
    EXPECT_EQ(folder.palette().color(QPalette::Disabled, QPalette::Base),
              d.palette().color(QPalette::Window));
    EXPECT_TRUE(part<QRadioButton>("单选框3").isChecked());
    EXPECT_FALSE(part<QRadioButton>("单选框3").isEnabled());
    EXPECT_FALSE(part<QRadioButton>("单选框4").isChecked());
    // The hotkey page shows the keys in use, the full-screen one first.
    EXPECT_EQ(part<QComboBox>("组合框1").currentText(), QStringLiteral("全屏截图"));
    EXPECT_EQ(part<QComboBox>("组合框2").currentText(), QStringLiteral("F10"));
    EXPECT_EQ(part<QComboBox>("组合框2").count(), 12);
    // Without a stored choice an automatic capture leaves the window where it
    // was, and the box says so.
    EXPECT_FALSE(part<QCheckBox>("选择框1").isChecked());
}

// The method value is matched without regard to case, and a missing Path and Mode fall back to the
// default folder and the JPEG choice.
TEST_F(OptionsDialogTest, MethodAutoAloneMeansTheDefaultFolderAndJpeg) {
    writeConfig("[Save]\nMethod=AUTO\n");
    open();
    EXPECT_TRUE(part<QRadioButton>("单选框2").isChecked());
    auto& folder = part<QLineEdit>("编辑框1");
    EXPECT_TRUE(folder.isEnabled());
    EXPECT_EQ(folder.text(), defaultFolder());
    EXPECT_EQ(folder.palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 255));
    EXPECT_TRUE(part<QRadioButton>("单选框4").isChecked());
    EXPECT_FALSE(part<QRadioButton>("单选框3").isChecked());
}

TEST_F(OptionsDialogTest, SaveWritesTheThreeKeysAsTheSavePageShows) {
    struct Case {
        const char* what;
        QByteArray before;
        std::function<void(OptionsDialogTest&)> change;
        // Each expected file is compared byte for byte, so key order and the trailing newline
        // matter.
        QByteArray after;  // "%DEF%" stands for the default folder
    };
    // The last case shows that unrelated lines and comments are kept and the [Save] section is
    // appended after them.
    const Case cases[] = {
        {"manual to automatic, format untouched", "",
         [](OptionsDialogTest& t) { t.part<QRadioButton>("单选框2").click(); },
         "[Save]\nMethod=auto\nPath=%DEF%\nMode=bmp\n"},
        {"automatic with the folder emptied", "[Save]\nMethod=auto\nPath=/shots\nMode=bmp\n",
         [](OptionsDialogTest& t) { t.part<QLineEdit>("编辑框1").clear(); },
         "[Save]\nMethod=auto\nPath=\nMode=bmp\n"},
        {"JPEG chosen, then manual: the format is reset", "[Save]\nMethod=auto\nPath=/shots\nMode=bmp\n",
         [](OptionsDialogTest& t) {
             t.part<QRadioButton>("单选框4").click();
             t.part<QRadioButton>("单选框1").click();
             EXPECT_TRUE(t.part<QRadioButton>("单选框4").isChecked()) << "kept while disabled";
             EXPECT_FALSE(t.part<QRadioButton>("单选框3").isChecked());
         },
         "[Save]\nMethod=\nPath=%DEF%\nMode=jpg\n"},
        {"other lines stay", "; mine\n[Other]\nx=1\n",
         [](OptionsDialogTest& t) { t.part<QRadioButton>("单选框1").click(); },
         "; mine\n[Other]\nx=1\n[Save]\nMethod=\nPath=%DEF%\nMode=jpg\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own file, and an empty "before" leaves no file at all, as on a
        // first run.
        QFile::remove(ini());
        if (!c.before.isEmpty()) writeConfig(c.before);
        open();
        c.change(*this);
        clickSave();
        // A successful save both hides the dialog and accepts it.
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
        QByteArray expected = c.after;
        // The default folder is known only at run time, so the placeholder is swapped in here.
        expected.replace("%DEF%", defaultFolder().toUtf8());
        EXPECT_EQ(config(), expected);
    }
}

// The same edits are thrown away by the exit button and by closing the window, and neither path
// writes the file or rebinds a key.
TEST_F(OptionsDialogTest, ExitAndClosingWriteNothing) {
    writeConfig("[Save]\nMethod=\n");
    // m_rebinds is not cleared between the two runs, so the check after the second run covers
    // both.
    for (const bool viaButton : {true, false}) {
        open();
        part<QRadioButton>("单选框2").click();
        part<QComboBox>("组合框2").setCurrentIndex(2);
        if (viaButton) {
            part<QPushButton>("按钮3").click();
        } else {
            m_dialog->close();
        }
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_EQ(config(), QByteArray("[Save]\nMethod=\n"));
        EXPECT_TRUE(m_rebinds.empty());
    }
}

// The scripted folder answers are consumed in order: the first click gets a cancel, the second a
// folder.
TEST_F(OptionsDialogTest, BrowseFillsTheFolderAndACancelKeepsIt) {
    writeConfig("[Save]\nMethod=auto\nPath=/before\n");
    open();
    m_dialogs.folderAnswers.push_back(std::nullopt);
    m_dialogs.folderAnswers.push_back(QStringLiteral("/chosen"));
    part<QPushButton>("按钮1").click();
    // One dialog call per click; the cancel must leave the earlier text in place.
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].title, QStringLiteral("保存目录"));
    EXPECT_EQ(part<QLineEdit>("编辑框1").text(), QStringLiteral("/before"));
    part<QPushButton>("按钮1").click();
    EXPECT_EQ(part<QLineEdit>("编辑框1").text(), QStringLiteral("/chosen"));
}

TEST_F(OptionsDialogTest, AFailedWriteIsToldAndTheDialogStaysOpen) {
    // A directory where the file should be makes opening config.ini for writing fail.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("config.ini")));  // a folder where the file goes
    open();
    part<QRadioButton>("单选框2").click();
    clickSave();
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::Error);
    EXPECT_TRUE(m_dialogs.calls[0].text.contains(ini()));
    EXPECT_TRUE(m_dialog->isVisible());
}

// The folder for automatic saving is checked when the options are saved,
// not at the next capture: one that is there must be a folder that takes
// files; one that is not is made, or refused with the reason.
TEST_F(OptionsDialogTest, TheSaveFolderIsCheckedWhenTheOptionsAreSaved) {
    // An ordinary file, used both as a path that is not a folder and as the parent of one.
    const QString file = m_dir.filePath(QStringLiteral("a file"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* what;
        QString folder;
        bool accepted;
        QString made;  // a folder that is there afterwards
    };
    const Case cases[] = {
        {"a folder that cannot be made", QStringLiteral("/proc/nope/"), false, {}},
        {"a folder that takes no files", QStringLiteral("/proc/"), false, {}},
        {"a file", file, false, {}},
        {"a folder inside a file", file + QStringLiteral("/shots/"), false, {}},
        {"a folder that is there", m_dir.path() + QStringLiteral("/"), true, {}},
        {"a new folder, made", m_dir.filePath(QStringLiteral("新的/截图/")), true,
         m_dir.filePath(QStringLiteral("新的/截图"))},
        {"a relative one, made beside the default folder", QStringLiteral("相对"), true,
         m_dir.filePath(QStringLiteral("相对"))},
    };
    // The file and recorded calls are reset and a fresh dialog opened, so one case's outcome
    // cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(ini());
        m_dialogs.calls.clear();
        open();
        part<QRadioButton>("单选框2").click();
        part<QLineEdit>("编辑框1").setText(c.folder);
        clickSave();
        if (c.accepted) {
            EXPECT_TRUE(m_dialogs.calls.empty());
            EXPECT_FALSE(m_dialog->isVisible());
            // The stored Path is the text as typed: "相对" stays relative even though the folder is
            // made under the program directory.
            EXPECT_EQ(QString::fromStdString(readIniValue(ini().toStdString(), "Save", "Path")), c.folder);
            if (!c.made.isEmpty()) {
                EXPECT_TRUE(QFileInfo(c.made).isDir());
            }
        } else {
            ASSERT_EQ(m_dialogs.calls.size(), 1u);
            EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::Error);
            // The error must quote the refused folder, so the user knows which one failed.
            EXPECT_TRUE(m_dialogs.calls[0].text.contains(c.folder)) << m_dialogs.calls[0].text.toStdString();
            EXPECT_TRUE(m_dialog->isVisible()) << "the dialog stays open";
            EXPECT_EQ(config(), QByteArray("<none>")) << "nothing is written";
        }
    }
    // Saving by hand, the folder box is not in use: it is not checked.
    QFile::remove(ini());
    m_dialogs.calls.clear();
    open();
    part<QRadioButton>("单选框2").click();
    part<QLineEdit>("编辑框1").setText(QStringLiteral("/proc/nope/"));
    part<QRadioButton>("单选框1").click();
    clickSave();
    EXPECT_TRUE(m_dialogs.calls.empty());
    EXPECT_FALSE(m_dialog->isVisible());
}

// Keys are applied through the binding at save time, and only actions whose choice the user
// changed are either stored or rebound.
TEST_F(OptionsDialogTest, TheHotkeyPageStoresOnlyWhatTheUserChangedAndAppliesItAtOnce) {
    // Untouched: nothing of it is stored.
    open();
    clickSave();
    EXPECT_FALSE(config().contains("[Hotkey]"));
    EXPECT_TRUE(m_rebinds.empty());

    open();
    // Index 1 selects the window capture; the key box then shows that action's current key from
    // m_keys.
    part<QComboBox>("组合框1").setCurrentIndex(1);  // 窗口截图
    EXPECT_EQ(part<QComboBox>("组合框2").currentText(), QStringLiteral("F11"));
    part<QCheckBox>("选择框4").click();             // Ctrl
    // With twelve entries starting at F1, index 8 is F9.
    part<QComboBox>("组合框2").setCurrentIndex(8);  // F9
    // Another operation, and back: the choice is remembered.
    part<QComboBox>("组合框1").setCurrentIndex(0);
    EXPECT_EQ(part<QComboBox>("组合框2").currentText(), QStringLiteral("F10"));
    EXPECT_FALSE(part<QCheckBox>("选择框4").isChecked());
    part<QComboBox>("组合框1").setCurrentIndex(1);
    EXPECT_TRUE(part<QCheckBox>("选择框4").isChecked());
    part<QCheckBox>("选择框1").click();  // the window comes back after a hotkey capture
    clickSave();
    EXPECT_FALSE(m_dialog->isVisible());
    // Full-screen was looked at but not changed, so only the window capture is sent for rebinding.
    ASSERT_EQ(m_rebinds.size(), 1u);
    EXPECT_EQ(m_rebinds[0].first, HotkeyAction::Window);
    EXPECT_EQ(hotkeyText(m_rebinds[0].second), "Ctrl+F9");
    const auto stored = readHotkeys(places());
    // readHotkeys lists actions in the combo box's order: index 0 full screen, index 1 window.
    EXPECT_EQ(hotkeyText(stored[1]), "Ctrl+F9");
    EXPECT_EQ(hotkeyText(stored[0]), "F10");
    EXPECT_EQ(readShowCaptureWindow(places()), true);
    // An empty value means the key is absent, because the unchanged full-screen key was never
    // written.
    EXPECT_EQ(readIniValue(ini().toStdString(), "Hotkey", "FullScreen"), "") << "only what changed";

    // The next opening shows the key in use.
    open();
    part<QComboBox>("组合框1").setCurrentIndex(1);
    EXPECT_EQ(part<QComboBox>("组合框2").currentText(), QStringLiteral("F9"));
    EXPECT_TRUE(part<QCheckBox>("选择框4").isChecked());
    EXPECT_TRUE(part<QCheckBox>("选择框1").isChecked());
}

// Like the hotkey page, untouched advanced settings leave no [Advanced] section; once one is
// changed, only the changed keys are written.
TEST_F(OptionsDialogTest, TheAdvancedPageStoresItsChoicesOnlyWhenChanged) {
    open();
    auto& copy = part<QCheckBox>("选择框5");
    auto& delay = part<QSpinBox>("数值框1");
    EXPECT_FALSE(copy.isChecked());
    EXPECT_FALSE(part<QCheckBox>("选择框6").isChecked());
    EXPECT_EQ(delay.value(), 0);
    // The capture delay is capped at 10 by the spin box itself.
    EXPECT_EQ(delay.maximum(), 10);
    clickSave();
    EXPECT_FALSE(config().contains("[Advanced]"));

    open();
    part<QCheckBox>("选择框5").click();
    part<QSpinBox>("数值框1").setValue(3);
    clickSave();
    EXPECT_EQ(readIniValue(ini().toStdString(), "Advanced", "CopyToClipboard"), "1");
    EXPECT_EQ(readIniValue(ini().toStdString(), "Advanced", "CaptureDelay"), "3");
    // The annotation box was not touched, so its key stays unwritten even though the section now
    // exists.
    EXPECT_EQ(readIniValue(ini().toStdString(), "Advanced", "AnnotateAfterRegion"), "");
    open();
    EXPECT_TRUE(part<QCheckBox>("选择框5").isChecked());
    EXPECT_EQ(part<QSpinBox>("数值框1").value(), 3);
    part<QCheckBox>("选择框6").click();
    clickSave();
    EXPECT_EQ(readIniValue(ini().toStdString(), "Advanced", "AnnotateAfterRegion"), "1");
}

// A refused key keeps the dialog open, names both the reason and the key still in force, and
// writes nothing.
TEST_F(OptionsDialogTest, AKeyThatCannotBeHadIsToldByNameAndTheOldOneStays) {
    m_refuse = QStringLiteral("F7 已被其他程序占用");
    open();
    // Index 6 is F7, offered for the full-screen capture whose current key is F10.
    part<QComboBox>("组合框2").setCurrentIndex(6);  // F7 for 全屏截图
    clickSave();
    EXPECT_TRUE(m_dialog->isVisible());
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::Error);
    EXPECT_TRUE(m_dialogs.calls[0].text.contains(QStringLiteral("F7 已被其他程序占用")));
    EXPECT_TRUE(m_dialogs.calls[0].text.contains(QStringLiteral("F10")));
    // After the refusal the key box is reset to the key actually kept, not left on the refused
    // one.
    EXPECT_EQ(part<QComboBox>("组合框2").currentText(), QStringLiteral("F10"))
        << "the page shows the key kept";
    EXPECT_EQ(readIniValue(ini().toStdString(), "Hotkey", "FullScreen"), "");
}

}  // namespace
}  // namespace pixvane
