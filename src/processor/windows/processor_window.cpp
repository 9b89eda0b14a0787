/*
 * A modal window that edits a copy of a picture on a board inside a PictureViewer, under a toolbar
 * whose positions match ToolbarIndex. Every edit runs beginEdit, then changes the board, then
 * finishEdit. That keeps one level of history in m_history: processorPicture before, undoPicture
 * after, and sizes when the edit resized. The version counters number each picture shown, so
 * reject can tell whether what is on the board was kept by opening or saving. Open resets the
 * history and the versions.
 */
#include "processor/windows/processor_window.h"

#include "bridge/picture_image.h"
#include "editor/editor_window.h"
#include "files/picture_reader.h"
#include "files/picture_saver.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "processor/core/pixel_adjustments.h"
#include "processor/windows/adjust_dialog.h"
#include "processor/windows/processor_artwork.h"
#include "processor/windows/resize_dialog.h"
#include "widgets/drawing_board.h"
#include "widgets/picture_viewer.h"
#include "widgets/toolbar_builder.h"
#include "widgets/wait_cursor.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <utility>

namespace pixvane {

// A tool button whose drop-down arrow does something of its own instead of
// popping up the menu by itself: the processor tests for a picture first.
class DropDownToolButton : public QToolButton {
  public:
    explicit DropDownToolButton(std::function<void()> onArrow, QWidget* parent)
        : QToolButton(parent), m_onArrow(std::move(onArrow)) {
        setPopupMode(QToolButton::MenuButtonPopup);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // The style's hit test tells whether the press landed on the arrow part. Only there does
        // the callback replace the base class's own menu popup.
        if (event->button() == Qt::LeftButton &&
            style()->hitTestComplexControl(QStyle::CC_ToolButton, &option, event->position().toPoint(),
                                           this) == QStyle::SC_ToolButtonMenu) {
            m_onArrow();
            return;
        }
        QToolButton::mousePressEvent(event);
    }

  private:
    std::function<void()> m_onArrow;
};

namespace {

// The toolbar's height; the viewer fills everything below it.
constexpr int kViewportTop = 38;
constexpr int kPopupLeftOfPointer = 50;

// Sixteen entries, one per toolbar position; the empty ones at 2, 5, 9 and 14 are separators. This
// is why ToolbarIndex skips those numbers.
constexpr std::array<ToolbarEntry<ProcessorIcon>, ProcessorWindow::kToolbarPositions> kToolbar = {{
    {"打开", "打开一幅图片", ProcessorIcon::Open},
    {"另存为", "图片另存为", ProcessorIcon::SaveAs},
    {},
    {"撤消", "撤消", ProcessorIcon::Undo},
    {"重做", "重做", ProcessorIcon::Redo},
    {},
    {"调整大小", "调整图片大小", ProcessorIcon::Resize},
    {"旋转", "旋转图片", ProcessorIcon::Rotate},
    {"翻转", "翻转图片", ProcessorIcon::Flip},
    {},
    {"底片", "底片效果", ProcessorIcon::Negative},
    {"饱和度", "饱和度调整", ProcessorIcon::Saturation},
    {"亮度", "亮度调整", ProcessorIcon::Brightness},
    {"对比度", "对比度调整", ProcessorIcon::Contrast},
    {},
    {"退出", "退出图片处理器", ProcessorIcon::Exit},
}};

}  // namespace

ProcessorWindow::ProcessorWindow(const QImage& mainPicture, Dialogs& dialogs, Clipboard& clipboard,
                                 const ProgramPlaces& places, QWidget* owner)
    : QDialog(owner), m_dialogs(dialogs), m_clipboard(clipboard), m_places(places) {
    setObjectName(QStringLiteral("ProcessorWindow"));
    updateTitle();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    resize(800, 570);
    createToolbar();
    PictureViewer::Options viewing;
    viewing.placement = PictureViewer::Placement::Centred;
    m_viewer = new PictureViewer(std::move(viewing), this);

    // The board is sized before anything is drawn on it, so an empty processor still has a board.
    board().setPixelSize(mainPicture.isNull() ? kEmptyBoardSize : mainPicture.size());
    // Up to 2 x 2 pixels the main window counts its picture as none, and so
    // does this window; one pixel wide or high is a picture there, and here.
    if (holdsPicture(mainPicture.size())) {
        m_history.processorPicture = imageToPicture(mainPicture);
        showOnBoard(mainPicture);
        m_holdsPicture = true;
    }
    // Ctrl+C copies from anywhere in the window; copyPicture does nothing while no picture is
    // held.
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, &ProcessorWindow::copyPicture);
    // Beside the toolbar's fixed buttons: the picture's own menu and a key.
    auto* annotate = new QAction(QStringLiteral("标注图片"), this);
    annotate->setObjectName(QStringLiteral("标注图片"));
    annotate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(annotate, &QAction::triggered, this, &ProcessorWindow::annotate);
    // Added to the window so Ctrl+E works everywhere. Added to the board too, so with
    // ActionsContextMenu a right click there offers it.
    addAction(annotate);
    board().addAction(annotate);
    board().setContextMenuPolicy(Qt::ActionsContextMenu);
    // Maximised first, so that layOut places the toolbar and viewer for the final size.
    setWindowState(Qt::WindowMaximized);
    layOut();
}

void ProcessorWindow::copyPicture() {
    if (m_holdsPicture) {
        m_clipboard.putPicture(board().content());
    }
}

ProcessorWindow::~ProcessorWindow() = default;

void ProcessorWindow::createToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("工具条1"));
    m_toolbar->setGeometry(0, 0, 794, kViewportTop);
    // The array returned is indexed by toolbar position, and each click reports its position to
    // onToolbarClick.
    m_actions =
        fillToolbar(*m_toolbar, kToolbar, processorIcon, [this](int index) { onToolbarClick(index); });

    m_primaryMenu = new QMenu(QStringLiteral("基色调整"), this);
    m_primaryMenu->setObjectName(QStringLiteral("基色调整"));
    const std::array<std::pair<const char*, AdjustMode>, 3> channels = {{
        {"红色调整", AdjustMode::Red},
        {"绿色调整", AdjustMode::Green},
        {"蓝色调整", AdjustMode::Blue},
    }};
    for (const auto& [text, mode] : channels) {
        // A copy for the lambda's capture; the structured binding itself is not captured.
        const AdjustMode chosen = mode;
        m_primaryMenu->addAction(QString::fromUtf8(text), this, [this, chosen] { openAdjustDialog(chosen); });
    }

    // "饱和度" stands in the toolbar as a button with a drop-down arrow.
    QAction* saturation = m_actions[Saturation];
    // The button takes the action as its default action, so its main part triggers it as before.
    // insertWidget and removeAction then swap the plain button for this one, while
    // m_actions[Saturation] stays usable.
    m_saturationButton = new DropDownToolButton([this] { onSaturationArrow(); }, m_toolbar);
    m_saturationButton->setDefaultAction(saturation);
    m_saturationButton->setMenu(m_primaryMenu);
    m_saturationButton->setToolButtonStyle(m_toolbar->toolButtonStyle());
    m_saturationButton->setIconSize(m_toolbar->iconSize());
    m_toolbar->insertWidget(saturation, m_saturationButton);
    m_toolbar->removeAction(saturation);
    // The keys act through the buttons' actions, so they do nothing while
    // the button is greyed out. Ctrl+Y and Ctrl+Shift+Z both redo: users come
    // with either habit.
    m_actions[Undo]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_actions[Redo]->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // Nothing to undo or redo until the first edit.
    m_actions[Undo]->setEnabled(false);
    m_actions[Redo]->setEnabled(false);
}

QAction* ProcessorWindow::toolbarAction(int index) const {
    // Out-of-range indexes give nullptr rather than reading past the array.
    return index >= 0 && index < kToolbarPositions ? m_actions[static_cast<std::size_t>(index)] : nullptr;
}

DrawingBoard& ProcessorWindow::board() const { return m_viewer->board(); }

bool ProcessorWindow::pictureToEdit() {
    if (m_holdsPicture) {
        return true;
    }
    m_dialogs.information(this, QString(), QStringLiteral("没有需要处理的图片,请先打开一幅图片！"));
    return false;
}

void ProcessorWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layOut();
}

void ProcessorWindow::layOut() {
    // Hidden while sizes and positions change, so nothing is painted half
    // laid out.
    m_viewer->hide();
    // The toolbar never narrows below 794 pixels, even when the window does.
    m_toolbar->setGeometry(0, 0, std::max(width(), 794), kViewportTop);
    m_viewer->setArea(QRect(0, kViewportTop, width(), height() - kViewportTop));
    CentreProcessorBoard();
    m_viewer->show();
}

void ProcessorWindow::CentreProcessorBoard() { m_viewer->placeBoard(); }

void ProcessorWindow::showOnBoard(const QImage& image) {
    // Shared, not copied, until the next edit writes to it.
    m_viewer->showPicture(image);
}

void ProcessorWindow::onToolbarClick(int index) {
    switch (index) {
        case Open:
            openPicture();
            return;
        case SaveAs:
            savePicture();
            return;
        case Undo:
            undo();
            return;
        case Redo:
            redo();
            return;
        case Resize:
            openResizeDialog();
            return;
        case Rotate:
            openAdjustDialog(AdjustMode::Rotate);
            return;
        case Flip:
            openAdjustDialog(AdjustMode::Flip);
            return;
        case Negative:
            negative();
            return;
        case Saturation:
            openAdjustDialog(AdjustMode::Saturation);
            return;
        case Brightness:
            openAdjustDialog(AdjustMode::Brightness);
            return;
        case Contrast:
            openAdjustDialog(AdjustMode::Contrast);
            return;
        case Exit:
            close();
            return;
        default:
            return;  // separators
    }
}

void ProcessorWindow::onSaturationArrow() {
    if (!pictureToEdit()) {
        return;
    }
    // The menu opens 50 pixels left of the pointer, not at the arrow's own position.
    const QPoint pointer = QCursor::pos();
    m_primaryMenu->popup(QPoint(pointer.x() - kPopupLeftOfPointer, pointer.y()));
}

void ProcessorWindow::openAdjustDialog(AdjustMode mode) {
    if (!pictureToEdit()) {
        return;
    }
    // The dialog works on the board's picture; only an accepted dialog's edit is applied.
    AdjustDialog dialog(board().content(), mode, this);
    if (dialog.exec() == QDialog::Accepted) {
        applyEdit(dialog.edit());
    }
}

void ProcessorWindow::annotate() {
    if (!pictureToEdit()) {
        return;
    }
    EditorWindow editor(board().content(), m_dialogs, m_clipboard, m_places, this);
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    // One edit like the others, undone in one step; a crop changes the size.
    const QImage& marked = editor.result();
    // The size is read before the board is resized. Passing it to finishEdit makes the crop
    // undoable with its size.
    const PictureSize sizeBefore = pictureSizeOf(board());
    const bool resized = marked.size() != board().pixelSize();
    beginEdit();
    PictureBytes after = imageToPicture(marked);
    if (resized) {
        board().setPixelSize(marked.size());
    }
    board().drawPicture(after, 0, 0);
    finishEdit(std::move(after), resized ? std::optional<PictureSize>(sizeBefore) : std::nullopt);
}

void ProcessorWindow::openResizeDialog() {
    if (!pictureToEdit()) {
        return;
    }
    // The dialog starts from the board's current pixel size.
    ResizeDialog dialog(board().pixelSize(), m_dialogs);
    if (dialog.exec() == QDialog::Accepted) {
        applyEdit(dialog.edit());
    }
}

void ProcessorWindow::applyEdit(const PictureEdit& edit) {
    const WaitCursor wait;
    const PictureSize size = pictureSizeOf(board());
    if (edit.scaledTo) {
        // QImage::scaled returns a null image when it cannot allocate the result. That case is
        // reported, and the board and history stay as they were.
        const QImage scaled =
            board().content().scaled(*edit.scaledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull()) {
            m_dialogs.error(this, QString(),
                            QStringLiteral("%1 × %2 像素的图片太大，无法处理。")
                                .arg(edit.scaledTo->width())
                                .arg(edit.scaledTo->height()));
            return;
        }
        // Hidden so the board is not painted half changed. beginEdit runs after the scaled image
        // was made but before it is shown, so Undo gets the old picture.
        board().hide();
        beginEdit();
        showOnBoard(scaled);
        // The size is always passed here, so a scale counts as a resize even to the same size.
        finishEdit(imageToPicture(board().content()), size);
        board().show();
        return;
    }
    // `before` refers into m_history.processorPicture and stays valid until m_history is changed.
    const PictureBytes& before = beginEdit();
    PictureBytes after;
    std::optional<PictureSize> turned;
    if (applyAdjustment(edit, before, size, after, turned)) {
        const PictureSize now = turned.value_or(size);
        board().setPixelSize(QSize(now.width, now.height));
        board().drawPicture(after, 0, 0);
    } else {
        // Nothing to change (no turn pending): the picture after the edit is
        // the one before it.
        after = before;
        turned.reset();
    }
    finishEdit(std::move(after), turned ? std::optional<PictureSize>(size) : std::nullopt);
}

const PictureBytes& ProcessorWindow::beginEdit() {
    // The board as it is now becomes the Undo side of the next edit, replacing the previous one.
    m_history.processorPicture = board().BoardSnapshot();
    return m_history.processorPicture;
}

void ProcessorWindow::finishEdit(PictureBytes after, std::optional<PictureSize> sizeBefore) {
    m_history.undoPicture = std::move(after);
    // Both sides are snapshots of the board: equal bytes are the same picture.
    const bool changed = sizeBefore || m_history.undoPicture != m_history.processorPicture;
    m_beforeVersion = m_shownVersion;
    // Example: with last and shown both 3, a changing edit gives before 3, after 4, shown 4 and
    // last 4. An unchanged one gives after 3.
    m_afterVersion = changed ? ++m_lastVersion : m_shownVersion;
    m_shownVersion = m_afterVersion;
    if (sizeBefore) {
        m_history.sizeBefore = *sizeBefore;
        // Re-centred for the new size before sizeAfter is read from the board.
        CentreProcessorBoard();
        m_history.sizeAfter = pictureSizeOf(board());
        m_history.lastEditResized = true;
    } else {
        m_history.lastEditResized = false;
    }
    m_actions[Undo]->setEnabled(true);
    // A new edit replaces the old after-side, so there is nothing to redo.
    m_actions[Redo]->setEnabled(false);
}

void ProcessorWindow::undo() {
    // Only one step is kept. Undo and Redo just swap between the two sides, and showEditSide
    // toggles which of them is enabled.
    showEditSide(m_history.sizeBefore, m_history.processorPicture, true);
    m_shownVersion = m_beforeVersion;
}

void ProcessorWindow::redo() {
    showEditSide(m_history.sizeAfter, m_history.undoPicture, false);
    m_shownVersion = m_afterVersion;
}

void ProcessorWindow::showEditSide(const PictureSize& size, const PictureBytes& picture, bool undone) {
    // The board is resized only when the last edit changed the size; otherwise both sides have the
    // board's size.
    if (m_history.lastEditResized) {
        board().setPixelSize(QSize(size.width, size.height));
        CentreProcessorBoard();
    }
    board().drawPicture(picture, 0, 0);
    m_actions[Undo]->setEnabled(!undone);
    m_actions[Redo]->setEnabled(undone);
}

void ProcessorWindow::negative() {
    if (!pictureToEdit()) {
        return;
    }
    const WaitCursor wait;
    const PictureBytes& before = beginEdit();
    PictureBytes after;
    invertColours(before, pictureSizeOf(board()), after);
    board().drawPicture(after, 0, 0);
    finishEdit(std::move(after), std::nullopt);
}

void ProcessorWindow::savePicture() {
    if (!pictureToEdit()) {
        return;
    }
    // What a damaged file lost is shown as filler (grey, or black where Qt's
    // GIF reader stops); saved, the filler would pass for the picture. The
    // user decides, knowing it.
    if (!m_damagedFile.isEmpty() &&
        !m_dialogs.question(this, QString(),
                            QStringLiteral("这张图片来自已损坏的文件 %1，缺失的部分不是原来的图像。\n"
                                           "仍然要另存为吗？")
                                .arg(m_damagedFile))) {
        return;
    }
    // Only a completed save marks the shown picture as kept. A cancelled save leaves the edits
    // unkept.
    if (SavePicture(board().content(), m_dialogs, this, m_places) == SaveOutcome::Saved) {
        m_keptVersion = m_shownVersion;
    }
}

void ProcessorWindow::openPicture() {
    FileDialogRequest request;
    request.title = QStringLiteral("打开图片");
    // The dialog starts in the program's screenshots folder.
    request.folder = QString::fromStdString(m_places.screenshots);
    request.defaultName = QStringLiteral("未命名");
    request.filters = {
        {QStringLiteral("图象文件(*.bmp,*.jpg,*.gif)"), QStringLiteral("*.bmp;*.jpg;*.gif")},
        // Every format this program saves in, under each of its usual names.
        {QStringLiteral("其他图象文件(*.jpeg,*.png,*.tif,*.tiff,*.ppm,*.pgm,*.pbm,*.pcx,*.pics,*.sgi)"),
         QStringLiteral("*.jpeg;*.jpe;*.dib;*.png;*.tif;*.tiff;*.ppm;*.pgm;*.pbm;*.pcx;*.pics;*.pict;*.pct;*."
                        "sgi;*.rgb;*.bw")},
    };
    const std::optional<FileChoice> choice = m_dialogs.openFile(this, request);
    if (!choice) {
        return;
    }
    OpenedPicture opened;
    {
        const WaitCursor wait;
        opened = readPictureFile(choice->path);
    }
    // When reading fails, the picture and history already held stay untouched.
    if (opened.image.isNull()) {
        m_dialogs.error(this, QString(),
                        QStringLiteral("无法打开图片文件 %1：%2").arg(choice->path, opened.problem));
        return;
    }
    {
        const WaitCursor wait;
        // A new picture starts a new history: Undo or Redo must not bring
        // back the picture that was open before.
        m_history = EditHistory{};
        m_history.processorPicture = std::move(opened.bytes);
        m_actions[Undo]->setEnabled(false);
        m_actions[Redo]->setEnabled(false);
        m_damagedFile = opened.damaged ? choice->path : QString();
        m_holdsPicture = true;
        // The opened picture gets a fresh number and counts as kept, so closing right away asks
        // nothing.
        m_shownVersion = ++m_lastVersion;
        m_keptVersion = m_shownVersion;
        updateTitle();
        showOnBoard(opened.image);
        // Re-centred because the new picture may differ in size from the old one.
        CentreProcessorBoard();
    }
    // Told once the picture is up, so the user sees what the words are about.
    if (opened.damaged) {
        m_dialogs.error(
            this, QString(),
            QStringLiteral("图片文件 %1 已损坏：%2。\n只显示了能读出的部分，缺失的部分不是原来的图像。")
                .arg(choice->path, opened.problem));
    }
}

void ProcessorWindow::reject() {
    // Closing drops the edited picture; only "另存为" keeps it. A copy on the
    // clipboard does not count: the next copy anywhere replaces it.
    if (hasUnkeptEdits() && !m_dialogs.question(this, QStringLiteral("图片处理器"),
                                                QStringLiteral("图片已经修改，要放弃修改吗？"))) {
        return;
    }
    // Only reached after no unkept edits, or when the user agreed to drop them.
    QDialog::reject();
}

void ProcessorWindow::updateTitle() {
    const QString title = QStringLiteral("Pixvane---图片处理器  Pixvane 开发组");
    // Marked for as long as the picture comes from a damaged file: edits
    // do not bring back what the file lost.
    setWindowTitle(
        m_damagedFile.isEmpty()
            ? title
            : QStringLiteral("%1  （已损坏的图片：%2）").arg(title, QFileInfo(m_damagedFile).fileName()));
}

}  // namespace pixvane
