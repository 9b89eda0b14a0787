/*
 * Builds a fixed-size options dialog with three tabs (saving, hotkeys, advanced), fills its
 * controls from the settings stored under ProgramPlaces, and writes them back when Save is
 * pressed. The constructor builds every page before it reads the save options, because applyMode
 * and the folder box need the save page's widgets. The hotkey tab is either an editor or, when the
 * desktop supplies command lines, a read-only list of those lines. Choices made in the editor wait
 * in m_chosen until save(), and the advanced settings carry change flags so that only the values
 * the user touched are written. save() checks the folder, then writes the save options, the
 * hotkeys and the capture settings in that order, and stops at the first failure.
 */
#include "options/options_dialog.h"

#include "common/error_text.h"
#include "common/whole_file.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "settings/config/capture_settings.h"
#include "settings/config/hotkey_settings.h"
#include "settings/config/save_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace pixvane {

namespace {

// Every child geometry below is an absolute pixel position inside this fixed client area.
constexpr int kClientWidth = 287;
constexpr int kClientHeight = 185;

// A sunken styled panel at a fixed place, used as the group box of each page.
QFrame* frame(const char* name, QWidget* parent, QRect geometry) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromUtf8(name));
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(geometry);
    return f;
}

// Works for any widget whose constructor takes (text, parent), such as the labels, buttons, radio
// buttons and check boxes here; the parent owns the widget it returns.
template <typename T>
T* control(const char* name, const char* text, QWidget* parent, QRect geometry) {
    auto* c = new T(QString::fromUtf8(text), parent);
    c->setObjectName(QString::fromUtf8(name));
    c->setGeometry(geometry);
    return c;
}

}  // namespace

OptionsDialog::OptionsDialog(const ProgramPlaces& places, Dialogs& dialogs, Clipboard& clipboard,
                             HotkeyBinding hotkeys, QWidget* owner)
    : QDialog(owner),
      m_places(places),
      m_dialogs(dialogs),
      m_clipboard(clipboard),
      m_hotkeys(std::move(hotkeys)) {
    setObjectName(QStringLiteral("OptionsDialog"));
    setWindowTitle(QStringLiteral("选项"));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("选择夹1"));
    m_pages->setGeometry(-1, 0, 285, 184);
    auto* savePage = new QWidget;
    auto* hotkeyPage = new QWidget;
    auto* advancedPage = new QWidget;
    m_pages->addTab(savePage, QStringLiteral("保存选项"));
    m_pages->addTab(hotkeyPage, QStringLiteral("热键选项"));
    m_pages->addTab(advancedPage, QStringLiteral("高级选项"));
    createSavePage(savePage);
    createHotkeyPage(hotkeyPage);
    createAdvancedPage(advancedPage);
    // The tab order here must match the values of OptionsPage, because showPage casts the enum
    // straight to a tab index.
    m_pages->setCurrentIndex(0);

    // Over the lower edge of the pages, on every page.
    auto* saveButton = control<QPushButton>("按钮2", "保 存", this, {120, 155, 64, 20});
    auto* quit = control<QPushButton>("按钮3", "退 出", this, {207, 155, 64, 20});
    saveButton->setDefault(true);
    // The dialog closes only when save() succeeds; after a failure it stays open with the user's
    // edits intact.
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save()) {
            accept();
        }
    });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // The manual branch still fills the greyed-out box with the default folder, so a later switch
    // to automatic starts from a usable path; the format then stays at BMP, as set on the save
    // page.
    const SaveOptions options = readSaveOptions(m_places);
    if (options.automatic) {
        applyMode(true);
        m_folder->setText(QString::fromStdString(options.folder));
        (options.bmp ? m_bmp : m_jpeg)->setChecked(true);
    } else {
        applyMode(false);
        m_folder->setText(QString::fromStdString(defaultScreenshotFolder(m_places)));
    }
}

void OptionsDialog::createSavePage(QWidget* page) {
    QFrame* method = frame("外形框1", page, {10, 10, 263, 89});
    m_manual = control<QRadioButton>("单选框1", "手动保存截屏图片", method, {11, 5, 132, 24});
    m_automatic =
        control<QRadioButton>("单选框2", "自动保存截屏图片(以截屏时间为文件名)", method, {11, 26, 236, 24});
    auto* methods = new QButtonGroup(this);
    methods->addButton(m_manual);
    methods->addButton(m_automatic);
    // Only a starting state; the constructor overrides it from the stored options.
    m_manual->setChecked(true);
    control<QLabel>("标签1", "保存目录：", method, {8, 59, 54, 16});
    m_folder = new QLineEdit(method);
    m_folder->setObjectName(QStringLiteral("编辑框1"));
    m_folder->setGeometry(66, 56, 146, 20);
    m_browse = control<QPushButton>("按钮1", "浏览", method, {213, 56, 40, 20});

    QFrame* format = frame("外形框2", page, {10, 101, 263, 40});
    control<QLabel>("标签2", "自动保存图片格式", format, {8, 12, 99, 16});
    // A little wider than designed, here and for the "+" labels and the key
    // box: the designed widths cut these texts off in the program's font.
    m_bmp = control<QRadioButton>("单选框3", "BMP格式", format, {110, 12, 72, 16});
    m_jpeg = control<QRadioButton>("单选框4", "JPEG格式", format, {184, 12, 72, 16});
    // A group of their own: one clears the other, and the choice stays
    // while they are disabled.
    auto* formats = new QButtonGroup(this);
    formats->addButton(m_bmp);
    formats->addButton(m_jpeg);
    m_bmp->setChecked(true);

    // clicked fires only on user action, so the setChecked calls inside applyMode do not loop back
    // here.
    connect(m_manual, &QRadioButton::clicked, this, [this] { applyMode(false); });
    connect(m_automatic, &QRadioButton::clicked, this, [this] { applyMode(true); });
    connect(m_browse, &QPushButton::clicked, this, &OptionsDialog::browse);
}

// When the desktop supplies command lines, this returns early and the editor widgets (m_operation,
// m_shift, m_control, m_alt, m_key, m_showWindow) are never created or connected.
void OptionsDialog::createHotkeyPage(QWidget* page) {
    if (!m_hotkeys.desktopCommands.lines.empty()) {
        createCommandList(page);
        return;
    }
    QFrame* box = frame("外形框3", page, {10, 6, 263, 131});
    auto* hint =
        control<QLabel>("标签3", "    选择需要设置热键的操作并选择热键后按[保存]键保存然后再设置其他热键",
                        box, {15, 16, 232, 25});
    hint->setWordWrap(true);
    control<QLabel>("标签4", "选择要设置热键的操作", box, {15, 46, 122, 16});
    m_operation = new QComboBox(box);
    m_operation->setObjectName(QStringLiteral("组合框1"));
    m_operation->setGeometry(145, 44, 100, 20);
    // The item order must match kHotkeys: the combo's index selects the entry in both kHotkeys and
    // m_chosen.
    m_operation->addItems({QStringLiteral("全屏截图"), QStringLiteral("窗口截图"), QStringLiteral("选区截图"),
                           QStringLiteral("终止录象")});
    m_shift = control<QCheckBox>("选择框2", "Shift", box, {13, 81, 50, 20});
    control<QLabel>("标签5", "+", box, {69, 81, 10, 20});
    m_control = control<QCheckBox>("选择框4", "Ctrl", box, {83, 81, 44, 20});
    control<QLabel>("标签6", "+", box, {132, 81, 10, 20});
    m_alt = control<QCheckBox>("选择框3", "Alt", box, {148, 81, 38, 20});
    control<QLabel>("标签7", "+", box, {188, 81, 10, 20});
    m_key = new QComboBox(box);
    m_key->setObjectName(QStringLiteral("组合框2"));
    m_key->setGeometry(200, 80, 56, 20);
    // F1 to F12 sit at indices 0 to 11, so a function key number is always its index plus one (see
    // showOperation and choiceOnPage).
    for (int key = 1; key <= 12; ++key) {
        m_key->addItem(QStringLiteral("F%1").arg(key));
    }
    m_showWindow = control<QCheckBox>("选择框1", "按下热键后立即弹出截图窗口", box, {16, 108, 192, 16});
    m_showWindow->setChecked(showsCaptureWindow(m_places));

    // The first operation is loaded before the signals are connected, so filling the controls
    // records no choice.
    showOperation(0);
    connect(m_operation, &QComboBox::currentIndexChanged, this, &OptionsDialog::showOperation);
    for (QCheckBox* modifier : {m_shift, m_control, m_alt}) {
        connect(modifier, &QCheckBox::toggled, this, &OptionsDialog::onHotkeyControlsChanged);
    }
    connect(m_key, &QComboBox::currentIndexChanged, this, &OptionsDialog::onHotkeyControlsChanged);
    // Marks the setting as touched so that save() writes it only when the user changed it.
    connect(m_showWindow, &QCheckBox::toggled, this, [this] { m_showWindowChanged = true; });
}

// Rows stack 22 px apart, below a hint that is at least 28 px high and grows with its wrapped
// text. For example, a 28 px hint at y 4 has its bottom at 31, so the rows start at 35, 57, 79 and
// 101.
void OptionsDialog::createCommandList(QWidget* page) {
    QFrame* box = frame("外形框3", page, {10, 6, 263, 131});
    auto* hint = new QLabel(m_hotkeys.desktopCommands.hint, box);
    hint->setObjectName(QStringLiteral("标签3"));
    hint->setWordWrap(true);
    hint->setGeometry(8, 4, 248, std::max(28, hint->heightForWidth(248)));
    // Indexed by the action's numeric value, so the action enum must run 0 to 3 in this order.
    const char* const names[] = {"全屏截图", "窗口截图", "选区截图", "终止录象"};
    int top = hint->geometry().bottom() + 4;
    for (const auto& [action, line] : m_hotkeys.desktopCommands.lines) {
        // Named after the operation, whichever rows the desktop leaves out.
        const int i = static_cast<int>(action);
        control<QLabel>(QStringLiteral("标签%1").arg(i + 10).toUtf8().constData(), names[i], box,
                        {8, top + 2, 52, 16});
        auto* command = new QLineEdit(line, box);
        command->setObjectName(QStringLiteral("命令框%1").arg(i + 1));
        command->setReadOnly(true);
        command->setGeometry(62, top, 146, 20);
        // What tells the lines apart, not the folder they share.
        command->setCursorPosition(
            m_hotkeys.desktopCommands.keysFirst ? 0 : static_cast<int>(command->text().size()));
        command->setToolTip(command->text());
        auto* copy = control<QPushButton>(QStringLiteral("复制按钮%1").arg(i + 1).toUtf8().constData(),
                                          "复制", box, {212, top, 44, 20});
        // The lambda keeps the line edit's pointer; both widgets live under the same box, so the
        // pointer lives as long as the button.
        connect(copy, &QPushButton::clicked, this, [this, command] { m_clipboard.putText(command->text()); });
        top += 22;
    }
}

void OptionsDialog::createAdvancedPage(QWidget* page) {
    QFrame* box = frame("外形框4", page, {8, 32, 263, 104});
    m_copyToClipboard = control<QCheckBox>("选择框5", "截图后复制到剪贴板", box, {13, 16, 236, 20});
    m_copyToClipboard->setChecked(readCopyToClipboard(m_places));
    control<QLabel>("标签8", "截图延时", box, {16, 52, 60, 20});
    m_delay = new QSpinBox(box);
    m_delay->setObjectName(QStringLiteral("数值框1"));
    m_delay->setGeometry(82, 50, 64, 22);
    m_delay->setRange(0, kMaxCaptureDelaySeconds);
    m_delay->setSuffix(QStringLiteral(" 秒"));
    // The stored values are set before the connections below, so loading them raises none of the
    // change flags.
    m_delay->setValue(readCaptureDelaySeconds(m_places));
    m_annotateAfterRegion = control<QCheckBox>("选择框6", "选取截图后先标注图片", box, {13, 78, 236, 20});
    m_annotateAfterRegion->setChecked(readAnnotateAfterRegion(m_places));
    connect(m_copyToClipboard, &QCheckBox::toggled, this, [this] { m_copyChanged = true; });
    connect(m_delay, &QSpinBox::valueChanged, this, [this] { m_delayChanged = true; });
    connect(m_annotateAfterRegion, &QCheckBox::toggled, this, [this] { m_annotateChanged = true; });
}

void OptionsDialog::applyMode(bool automatic) {
    m_manual->setChecked(!automatic);
    m_automatic->setChecked(automatic);
    // The folder, browse button and format choice apply only to automatic saving.
    for (QWidget* w : std::initializer_list<QWidget*>{m_folder, m_browse, m_bmp, m_jpeg}) {
        w->setEnabled(automatic);
    }
    // White to type in when it counts; the window's own colour when not.
    QPalette palette = m_folder->palette();
    // The same colour is set for all three colour groups; otherwise the disabled box would show
    // the style's own disabled base instead of the window colour.
    const QColor background = automatic ? QColor(255, 255, 255) : this->palette().color(QPalette::Window);
    palette.setColor(QPalette::Active, QPalette::Base, background);
    palette.setColor(QPalette::Inactive, QPalette::Base, background);
    palette.setColor(QPalette::Disabled, QPalette::Base, background);
    m_folder->setPalette(palette);
}

void OptionsDialog::browse() {
    // A cancelled browse keeps what the box says.
    if (const std::optional<QString> folder =
            m_dialogs.browseFolder(this, QStringLiteral("保存目录"), m_folder->text())) {
        m_folder->setText(*folder);
    }
}

// Out-of-range indices, such as -1 from an empty combo, are ignored.
void OptionsDialog::showOperation(int index) {
    if (index < 0 || index >= static_cast<int>(kHotkeys.size())) {
        return;
    }
    const HotkeyAction action = kHotkeys[static_cast<std::size_t>(index)].action;
    // The unsaved choice comes first, then the live binding from the callback, then the default
    // from the table.
    const HotkeyChoice key = m_chosen[static_cast<std::size_t>(index)].value_or(
        m_hotkeys.current ? m_hotkeys.current(action) : kHotkeys[static_cast<std::size_t>(index)].defaultKey);
    // Each setter below emits a change signal. Without this guard, the first setter would record a
    // mix of the new Shift value and the old remaining values as this operation's choice.
    m_loadingPage = true;
    m_shift->setChecked(key.shift);
    m_control->setChecked(key.control);
    m_alt->setChecked(key.alt);
    m_key->setCurrentIndex(key.functionKey - 1);
    m_loadingPage = false;
}

// The function key is the index plus one; for example, F5 sits at index 4 and gives 5.
HotkeyChoice OptionsDialog::choiceOnPage() const {
    return HotkeyChoice{m_key->currentIndex() + 1, m_shift->isChecked(), m_control->isChecked(),
                        m_alt->isChecked()};
}

void OptionsDialog::onHotkeyControlsChanged() {
    if (!m_loadingPage) {
        // Each operation keeps its own pending choice, so switching operations loses no edits
        // before Save.
        m_chosen[static_cast<std::size_t>(m_operation->currentIndex())] = choiceOnPage();
    }
}

void OptionsDialog::showPage(OptionsPage page) { m_pages->setCurrentIndex(static_cast<int>(page)); }

namespace {

// The folder automatic saving writes into, as the capture takes the box:
// empty for the default folder, a relative one beside the default folder.
std::string savingFolder(const ProgramPlaces& places, const std::string& box) {
    // For example, with screenshots at "/a/b/shots" and the box "pics", the result is "/a/b/pics";
    // with no slash in screenshots it is "./pics".
    if (box.empty()) {
        return defaultScreenshotFolder(places);
    }
    if (box.front() == '/') {
        return box;
    }
    const std::string::size_type slash = places.screenshots.rfind('/');
    return (slash == std::string::npos ? std::string(".") : places.screenshots.substr(0, slash)) + "/" + box;
}

// Why pictures could not be saved in `folder`, or nothing when they can: it
// is a folder (made now when it is not there yet) and a file can be made in
// it. Told at the options' Save, not at the next capture.
std::optional<QString> folderProblem(const std::string& folder) {
    // A missing path is created; any other stat failure is reported with its system error text.
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return QString::fromStdString(systemErrorText(errno));
        }
        std::error_code made;
        std::filesystem::create_directories(folder, made);
        if (made) {
            return QStringLiteral("无法建立这个文件夹（%1）")
                .arg(QString::fromStdString(systemErrorText(made.value())));
        }
    } else if (!S_ISDIR(status.st_mode)) {
        return QStringLiteral("这不是文件夹");
    }
    // A file without a name, which goes with its descriptor; where the file
    // system has none of those, a named one removed at once.
    FileDescriptor probe(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    // Saved at once, before other calls can overwrite errno.
    int error = errno;
    // These errors can mean the file system does not support O_TMPFILE, so the named-file probe is
    // tried instead.
    if (!probe.isOpen() && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) {
        std::string name;
        // On failure createUniqueFile leaves its reason in `error`, which the message below then
        // reports.
        FileDescriptor named(createUniqueFile(folder + "/.pixvane-", name, error));
        if (named.isOpen()) {
            ::unlink(name.c_str());
            return std::nullopt;
        }
    }
    if (!probe.isOpen()) {
        return QStringLiteral("不能在这个文件夹里写入文件（%1）")
            .arg(QString::fromStdString(systemErrorText(error)));
    }
    return std::nullopt;
}

}  // namespace

// Each write stops save() at its first failure, and the writes already done stay on disk.
bool OptionsDialog::save() {
    const QString config = QString::fromStdString(configFilePath(m_places));
    // Only a folder that is used is checked: with saving by hand the box is
    // greyed out, and a bad folder in it could not be mended.
    if (m_automatic->isChecked()) {
        const std::string box = m_folder->text().toStdString();
        if (const std::optional<QString> problem = folderProblem(savingFolder(m_places, box))) {
            m_dialogs.error(
                this, QString(),
                QStringLiteral("保存目录“%1”不能用：%2。设置没有保存。").arg(m_folder->text(), *problem));
            return false;
        }
    }
    // The box text is stored as typed, not as the folder resolved by savingFolder.
    if (!writeSaveOptions(m_places, m_automatic->isChecked(), m_folder->text().toStdString(),
                          m_bmp->isChecked())) {
        m_dialogs.error(this, QString(), QStringLiteral("无法保存设置：%1 不能写入。").arg(config));
        return false;
    }
    HotkeyPageChanges changes;
    QStringList refused;
    // Each pending choice is consumed, whether accepted or refused, so a refused key shows the
    // kept binding when the page is reloaded.
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        if (!m_chosen[i]) {
            continue;
        }
        // Without a rebind callback the reason is empty, so the choice counts as accepted.
        const QString why = m_hotkeys.rebind ? m_hotkeys.rebind(kHotkeys[i].action, *m_chosen[i]) : QString();
        if (why.isEmpty()) {
            changes.keys[i] = m_chosen[i];
        } else {
            const HotkeyChoice kept =
                m_hotkeys.current ? m_hotkeys.current(kHotkeys[i].action) : kHotkeys[i].defaultKey;
            refused << QStringLiteral("%1：%2，仍使用 %3")
                           .arg(m_operation->itemText(static_cast<int>(i)), why,
                                QString::fromStdString(hotkeyText(kept)));
        }
        m_chosen[i].reset();
    }
    if (m_showWindowChanged) {
        changes.showCaptureWindow = m_showWindow->isChecked();
    }
    if (!writeHotkeyPage(m_places, changes)) {
        m_dialogs.error(this, QString(), QStringLiteral("无法保存热键设置：%1 不能写入。").arg(config));
        return false;
    }
    // The change flags are cleared only after a successful write, so a failed write is retried at
    // the next Save.
    m_showWindowChanged = false;
    if (!writeCaptureSettings(
            m_places, m_copyChanged ? std::optional<bool>(m_copyToClipboard->isChecked()) : std::nullopt,
            m_delayChanged ? std::optional<int>(m_delay->value()) : std::nullopt,
            m_annotateChanged ? std::optional<bool>(m_annotateAfterRegion->isChecked()) : std::nullopt)) {
        m_dialogs.error(this, QString(), QStringLiteral("无法保存高级设置：%1 不能写入。").arg(config));
        return false;
    }
    m_copyChanged = false;
    m_delayChanged = false;
    m_annotateChanged = false;
    // Refusals are reported only after all writes have succeeded. The controls are reloaded to
    // show the kept keys, and false keeps the dialog open.
    if (!refused.isEmpty()) {
        showOperation(m_operation->currentIndex());
        m_dialogs.error(this, QString(), refused.join(QLatin1Char('\n')));
        return false;
    }
    return true;
}

}  // namespace pixvane
