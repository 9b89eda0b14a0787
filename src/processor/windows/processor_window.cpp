#include "processor/windows/processor_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <utility>

#include "files/picture_reader.h"
#include "files/picture_saver.h"
#include "platform/dialogs.h"
#include "platform/drawing_board.h"
#include "platform/picture_image.h"
#include "platform/wait_cursor.h"
#include "processor/core/pixel_adjustments.h"
#include "processor/windows/adjust_dialog.h"
#include "processor/windows/processor_artwork.h"
#include "processor/windows/processor_layout.h"
#include "processor/windows/resize_dialog.h"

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

constexpr int kViewportTop = 38;
constexpr int kBarThickness = 16;
constexpr int kEmptySide = 2;
constexpr int kPopupLeftOfPointer = 50;

struct ToolbarEntry {
    const char* text;  // nullptr: a separator
    const char* tooltip;
    ProcessorIcon icon;
};

constexpr std::array<ToolbarEntry, ProcessorWindow::kToolbarPositions> kToolbar = {{
    {"打开", "打开一幅图片", ProcessorIcon::Open},
    {"另存为", "图片另存为", ProcessorIcon::SaveAs},
    {nullptr, nullptr, ProcessorIcon::Open},
    {"撤消", "撤消", ProcessorIcon::Undo},
    {"重做", "重做", ProcessorIcon::Redo},
    {nullptr, nullptr, ProcessorIcon::Open},
    {"调整大小", "调整图片大小", ProcessorIcon::Resize},
    {"旋转", "旋转图片", ProcessorIcon::Rotate},
    {"翻转", "翻转图片", ProcessorIcon::Flip},
    {nullptr, nullptr, ProcessorIcon::Open},
    {"底片", "底片效果", ProcessorIcon::Negative},
    {"饱和度", "饱和度调整", ProcessorIcon::Saturation},
    {"亮度", "亮度调整", ProcessorIcon::Brightness},
    {"对比度", "对比度调整", ProcessorIcon::Contrast},
    {nullptr, nullptr, ProcessorIcon::Open},
    {"退出", "退出图片处理器", ProcessorIcon::Exit},
}};

}  // namespace

ProcessorWindow::ProcessorWindow(const DrawingBoard& mainPicture, Dialogs& dialogs,
                                 const ProgramPlaces& places, QWidget* owner)
    : QDialog(owner), m_dialogs(dialogs), m_places(places) {
    setObjectName(QStringLiteral("ProcessorWindow"));
    updateTitle();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    resize(800, 570);
    createToolbar();
    createViewer();

    m_viewport->resize(width() - kBarThickness, height() - kViewportTop - kBarThickness);
    m_board->setPixelSize(mainPicture.pixelSize());
    if (mainPicture.pixelSize().width() > kEmptySide && mainPicture.pixelSize().height() > kEmptySide) {
        m_history.processorPicture = mainPicture.BoardSnapshot();
        showOnBoard(mainPicture.content());
    }
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, &ProcessorWindow::copyPicture);
    setWindowState(Qt::WindowMaximized);
    layOut();
}

void ProcessorWindow::copyPicture() {
    if (!isEmptyPicture()) {
        QGuiApplication::clipboard()->setImage(m_board->content());
    }
}

ProcessorWindow::~ProcessorWindow() = default;

void ProcessorWindow::createToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("工具条1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(16, 15));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setGeometry(0, 0, 794, kViewportTop);

    m_primaryMenu = new QMenu(QStringLiteral("基色调整"), this);
    m_primaryMenu->setObjectName(QStringLiteral("基色调整"));
    const std::array<std::pair<const char*, AdjustMode>, 3> channels = {{
        {"红色调整", AdjustMode::Red},
        {"绿色调整", AdjustMode::Green},
        {"蓝色调整", AdjustMode::Blue},
    }};
    for (const auto& [text, mode] : channels) {
        const AdjustMode chosen = mode;
        m_primaryMenu->addAction(QString::fromUtf8(text), this, [this, chosen] { openAdjustDialog(chosen); });
    }

    for (int index = 0; index < kToolbarPositions; ++index) {
        const ToolbarEntry& entry = kToolbar[static_cast<std::size_t>(index)];
        if (entry.text == nullptr) {
            m_actions[static_cast<std::size_t>(index)] = m_toolbar->addSeparator();
            continue;
        }
        auto* action = new QAction(processorIcon(entry.icon), QString::fromUtf8(entry.text), this);
        action->setToolTip(QString::fromUtf8(entry.tooltip));
        action->setObjectName(QStringLiteral("toolbar%1").arg(index));
        connect(action, &QAction::triggered, this, [this, index] { onToolbarClick(index); });
        if (index == Saturation) {
            m_saturationButton = new DropDownToolButton([this] { onSaturationArrow(); }, m_toolbar);
            m_saturationButton->setDefaultAction(action);
            m_saturationButton->setMenu(m_primaryMenu);
            m_saturationButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            m_saturationButton->setIconSize(QSize(16, 15));
            m_toolbar->addWidget(m_saturationButton);
        } else {
            m_toolbar->addAction(action);
        }
        m_actions[static_cast<std::size_t>(index)] = action;
    }
    // The keys act through the buttons' actions, so they do nothing while
    // the button is greyed out. Ctrl+Y and Ctrl+Shift+Z both redo: users come
    // with either habit.
    m_actions[Undo]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_actions[Redo]->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    m_actions[Undo]->setEnabled(false);
    m_actions[Redo]->setEnabled(false);
}

void ProcessorWindow::createViewer() {
    m_viewport = new QWidget(this);
    m_viewport->setObjectName(QStringLiteral("图片框1"));
    m_viewport->setGeometry(0, kViewportTop, 546, 339);
    m_viewport->setAutoFillBackground(true);

    m_board = new DrawingBoard(m_viewport);
    m_board->setObjectName(QStringLiteral("画板1"));
    m_board->setGeometry(0, 0, 54, 40);
    m_board->setDevicePixels(true);

    m_horizontalBar = new QScrollBar(Qt::Horizontal, this);
    m_horizontalBar->setObjectName(QStringLiteral("横向滚动条1"));
    m_horizontalBar->setGeometry(0, 378, 546, kBarThickness);
    connect(m_horizontalBar, &QScrollBar::valueChanged, this, &ProcessorWindow::onHorizontalScroll);

    m_verticalBar = new QScrollBar(Qt::Vertical, this);
    m_verticalBar->setObjectName(QStringLiteral("纵向滚动条1"));
    m_verticalBar->setGeometry(547, kViewportTop, kBarThickness, 339);
    connect(m_verticalBar, &QScrollBar::valueChanged, this, &ProcessorWindow::onVerticalScroll);
}

QAction* ProcessorWindow::toolbarAction(int index) const {
    return index >= 0 && index < kToolbarPositions ? m_actions[static_cast<std::size_t>(index)] : nullptr;
}

bool ProcessorWindow::isEmptyPicture() const {
    return m_board->pixelSize().width() <= kEmptySide && m_board->pixelSize().height() <= kEmptySide;
}

void ProcessorWindow::showEmptyMessage() {
    m_dialogs.information(this, QString(), QStringLiteral("没有需要处理的图片,请先打开一幅图片！"));
}

void ProcessorWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layOut();
}

void ProcessorWindow::layOut() {
    // Hidden while sizes and positions change, so nothing is painted half
    // laid out.
    m_viewport->hide();
    m_horizontalBar->hide();
    m_verticalBar->hide();
    const int clientWidth = width();
    const int clientHeight = height();
    m_toolbar->setGeometry(0, 0, std::max(clientWidth, 794), kViewportTop);
    const int viewportWidth = std::max(clientWidth - kBarThickness, 0);
    const int viewportHeight = std::max(clientHeight - kViewportTop - kBarThickness, 0);
    m_viewport->setGeometry(0, kViewportTop, viewportWidth, viewportHeight);
    m_horizontalBar->setGeometry(0, clientHeight - kBarThickness, viewportWidth, kBarThickness);
    m_verticalBar->setGeometry(clientWidth - kBarThickness, kViewportTop, kBarThickness, viewportHeight);
    CentreProcessorBoard();
    m_viewport->show();
    m_horizontalBar->show();
    m_verticalBar->show();
}

void ProcessorWindow::CentreProcessorBoard() {
    const BoardPlacement placement = centreBoard(m_viewport->size(), m_board->size());
    m_board->move(placement.position);
    // The positions follow the maxima; the scroll handlers then see a board
    // that is already where the position puts it.
    const QSignalBlocker blockHorizontal(m_horizontalBar);
    const QSignalBlocker blockVertical(m_verticalBar);
    m_horizontalBar->setRange(std::min(0, placement.horizontalMaximum), placement.horizontalMaximum);
    m_verticalBar->setRange(std::min(0, placement.verticalMaximum), placement.verticalMaximum);
    m_horizontalBar->setValue(placement.horizontalPosition);
    m_verticalBar->setValue(placement.verticalPosition);
}

void ProcessorWindow::onHorizontalScroll(int position) {
    scrollBoard(*m_board, *m_viewport, Qt::Horizontal, position);
}

void ProcessorWindow::onVerticalScroll(int position) {
    scrollBoard(*m_board, *m_viewport, Qt::Vertical, position);
}

void ProcessorWindow::showOnBoard(const QImage& image) {
    // Shared, not copied, until the next edit writes to it.
    m_board->setContent(image);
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
    if (isEmptyPicture()) {
        showEmptyMessage();
        return;
    }
    const QPoint pointer = QCursor::pos();
    m_primaryMenu->popup(QPoint(pointer.x() - kPopupLeftOfPointer, pointer.y()));
}

void ProcessorWindow::openAdjustDialog(AdjustMode mode) {
    if (isEmptyPicture()) {
        showEmptyMessage();
        return;
    }
    AdjustDialog dialog(*this, mode);
    dialog.exec();
}

void ProcessorWindow::openResizeDialog() {
    if (isEmptyPicture()) {
        showEmptyMessage();
        return;
    }
    ResizeDialog dialog(*this, m_dialogs);
    dialog.exec();
}

const PictureBytes& ProcessorWindow::beginEdit() {
    m_history.processorPicture = m_board->BoardSnapshot();
    return m_history.processorPicture;
}

void ProcessorWindow::finishEdit(PictureBytes after, std::optional<PictureSize> sizeBefore) {
    m_history.undoPicture = std::move(after);
    if (sizeBefore) {
        m_history.sizeBefore = *sizeBefore;
        CentreProcessorBoard();
        m_history.sizeAfter = pictureSizeOf(*m_board);
        m_history.lastEditResized = true;
    } else {
        m_history.lastEditResized = false;
    }
    m_actions[Undo]->setEnabled(true);
    m_actions[Redo]->setEnabled(false);
}

void ProcessorWindow::undo() { showEditSide(m_history.sizeBefore, m_history.processorPicture, true); }

void ProcessorWindow::redo() { showEditSide(m_history.sizeAfter, m_history.undoPicture, false); }

void ProcessorWindow::showEditSide(const PictureSize& size, const PictureBytes& picture, bool undone) {
    if (m_history.lastEditResized) {
        m_board->setPixelSize(QSize(size.width, size.height));
        CentreProcessorBoard();
    }
    m_board->drawPicture(picture, 0, 0);
    m_actions[Undo]->setEnabled(!undone);
    m_actions[Redo]->setEnabled(undone);
}

void ProcessorWindow::negative() {
    if (isEmptyPicture()) {
        showEmptyMessage();
        return;
    }
    const WaitCursor wait;
    const PictureBytes& before = beginEdit();
    PictureBytes after;
    invertColours(before, pictureSizeOf(*m_board), after);
    m_board->drawPicture(after, 0, 0);
    finishEdit(std::move(after), std::nullopt);
}

void ProcessorWindow::savePicture() {
    if (isEmptyPicture()) {
        showEmptyMessage();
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
    SavePicture(m_board->BoardSnapshot(), m_dialogs, this, m_places);
}

void ProcessorWindow::openPicture() {
    FileDialogRequest request;
    request.title = QStringLiteral("打开图片");
    request.folder = QString::fromStdString(m_places.screenshots);
    request.defaultName = QStringLiteral("未命名");
    request.filters = {
        {QStringLiteral("图象文件(*.bmp,*.jpg,*.gif)"), QStringLiteral("*.bmp;*.jpg;*.gif")},
        {QStringLiteral("其他图象文件(*.png,*.tif,*.tiff,*.ppm,*.pgm,*.pbm)"),
         QStringLiteral("*.png;*.tif;*.tiff;*.ppm;*.pgm;*.pbm")},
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
    if (opened.image.isNull()) {
        m_dialogs.information(this, QString(),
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
        updateTitle();
        showOnBoard(opened.image);
        CentreProcessorBoard();
    }
    // Told once the picture is up, so the user sees what the words are about.
    if (opened.damaged) {
        m_dialogs.information(
            this, QString(),
            QStringLiteral("图片文件 %1 已损坏：%2。\n只显示了能读出的部分，缺失的部分不是原来的图像。")
                .arg(choice->path, opened.problem));
    }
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

PictureSize pictureSizeOf(const DrawingBoard& board) {
    return {board.pixelSize().width(), board.pixelSize().height()};
}

}  // namespace pixvane
