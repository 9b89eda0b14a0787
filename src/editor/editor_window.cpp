#include "editor/editor_window.h"

#include "bridge/picture_image.h"
#include "editor/editor_icons.h"
#include "editor/pin_window.h"
#include "files/picture_saver.h"
#include "floating/float_when_mapped.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFontComboBox>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>

#include <array>

namespace pixvane {

namespace {

struct ToolEntry {
    EditorTool tool;
    const char* name;  // in config.ini
    const char* caption;
    const char* tooltip;
    const char* key;
};

const std::array<ToolEntry, 13>& toolTable() {
    static const std::array<ToolEntry, 13> tools = {{
        {EditorTool::Select, "select", "选择", "选择、移动标注，拖动手柄改变大小，双击文字重新编辑", "V"},
        {EditorTool::Arrow, "arrow", "箭头", "箭头", "A"},
        {EditorTool::Line, "line", "直线", "直线", "L"},
        {EditorTool::Rectangle, "rectangle", "矩形", "矩形（可填充）", "R"},
        {EditorTool::Ellipse, "ellipse", "椭圆", "椭圆（可填充）", "E"},
        {EditorTool::Pen, "pen", "画笔", "画笔", "P"},
        {EditorTool::Highlighter, "highlighter", "荧光笔", "荧光笔", "H"},
        {EditorTool::Text, "text", "文字", "文字：单击放置", "T"},
        {EditorTool::Number, "number", "编号", "编号：单击放置，删除后自动重新编号", "N"},
        {EditorTool::Pixelate, "pixelate", "马赛克", "马赛克：颜色只取自周围，遮住的内容无法还原", "M"},
        {EditorTool::SolidBox, "solidbox", "色块", "不透明色块：完全遮住", "B"},
        {EditorTool::Blur, "blur", "模糊", "模糊：只为美观，遮不住文字；要隐藏内容请用马赛克或色块", "U"},
        {EditorTool::Crop, "crop", "裁剪", "裁剪：拖出要保留的范围", "C"},
    }};
    return tools;
}

const ToolEntry& entryOf(EditorTool tool) {
    for (const ToolEntry& entry : toolTable()) {
        if (entry.tool == tool) {
            return entry;
        }
    }
    return toolTable()[0];
}

struct PaletteColour {
    QColor colour;
    const char* name;
};

const std::array<PaletteColour, 8> kPalette = {{
    {QColor(230, 30, 30), "红色"},
    {QColor(255, 140, 0), "橙色"},
    {QColor(255, 220, 0), "黄色"},
    {QColor(40, 180, 60), "绿色"},
    {QColor(30, 110, 230), "蓝色"},
    {QColor(150, 60, 200), "紫色"},
    {QColor(0, 0, 0), "黑色"},
    {QColor(255, 255, 255), "白色"},
}};

// Tiling desktops tile a window into half a screen or less (see
// FloatWhenMapped); the editor often has no window to belong to (after a
// region, the main window is out of the way or there is none), which would
// float it too.

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

EditorWindow::EditorWindow(const QImage& picture, Dialogs& dialogs, Clipboard& clipboard,
                           const ProgramPlaces& places, QWidget* parent)
    : QDialog(parent),
      m_dialogs(dialogs),
      m_clipboard(clipboard),
      m_places(places),
      m_choices(readAnnotateChoices(places)) {
    setWindowTitle(QStringLiteral("图片标注"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    m_view = new QGraphicsView(this);
    m_view->setObjectName(QStringLiteral("标注画面"));
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // Marks set their own antialiasing; the picture is copied, not drawn.
    m_view->setOptimizationFlags(QGraphicsView::DontSavePainterState |
                                 QGraphicsView::DontAdjustForAntialiasing);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    buildToolbar();
    layout->addWidget(m_view, 1);
    buildButtons();

    MarkStyle style;
    if (!m_choices.colour.empty()) {
        style.colour = QColor(QString::fromStdString(m_choices.colour));
    }
    if (m_choices.width > 0) {
        style.width = m_choices.width;
    }
    EditorTool tool = EditorTool::Select;
    for (const ToolEntry& entry : toolTable()) {
        if (m_choices.tool == entry.name && entry.tool != EditorTool::Crop) {
            tool = entry.tool;
        }
    }
    edit(picture, style, tool);
    // What the editor starts with, stored or not: only a change is written.
    m_choices = currentChoices();

    // As large as the picture, as far as the screen allows: the parent's,
    // or else the one the pointer was last seen on. A region was just
    // dragged there, and a tiling desktop opens the window where the user
    // works; sized for another screen of another scale, it would reach
    // past this one.
    QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        setScreen(screen);
    }
    const QSize available = screen != nullptr ? screen->availableSize() * 9 / 10 : QSize(1024, 768);
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : devicePixelRatioF();
    const QSize wanted = (QSizeF(picture.size()) / ratio).toSize() + QSize(40, 120);
    resize(wanted.expandedTo(QSize(640, 400)).boundedTo(available));
}

void EditorWindow::edit(const QImage& picture) {
    // A copy: the scene that holds the style goes.
    const MarkStyle style = m_scene->style();
    edit(picture, style, m_scene->tool());
}

void EditorWindow::edit(const QImage& picture, const MarkStyle& style, EditorTool tool) {
    // A scene of its own for each picture, with a history of its own; the
    // window, its bars and the way marks look stay.
    AnnotationScene* old = m_scene;
    m_scene = new AnnotationScene(
        picture,
        [this](const QString& message) { m_dialogs.information(this, QStringLiteral("文字"), message); },
        this);
    m_scene->setStyle(style);
    // Undo and redo go through the scene, which first takes back a gesture
    // in progress; the buttons follow this picture's history.
    QUndoStack& history = m_scene->history();
    m_undo->setEnabled(history.canUndo());
    m_redo->setEnabled(history.canRedo());
    connect(&history, &QUndoStack::canUndoChanged, m_undo, &QAction::setEnabled);
    connect(&history, &QUndoStack::canRedoChanged, m_redo, &QAction::setEnabled);
    m_view->setScene(m_scene);
    delete old;
    connect(m_scene, &AnnotationScene::styleChanged, this, &EditorWindow::showStyle);
    showStyle(style);
    chooseTool(tool);
    fitViewToScreenScale();
    m_result = QImage();
    m_finished = false;
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::buildToolbar() {
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("标注工具"));
    tools->setIconSize(QSize(16, 16));
    auto* group = new QActionGroup(this);
    for (const ToolEntry& entry : toolTable()) {
        QAction* action = tools->addAction(editorToolIcon(entry.tool), QString::fromUtf8(entry.caption));
        action->setToolTip(
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(entry.tooltip), QLatin1String(entry.key)));
        action->setShortcut(QKeySequence(QLatin1String(entry.key)));
        action->setCheckable(true);
        action->setObjectName(QStringLiteral("tool_") + QLatin1String(entry.name));
        group->addAction(action);
        const EditorTool tool = entry.tool;
        connect(action, &QAction::triggered, this, [this, tool] { chooseTool(tool); });
        m_toolActions[entry.tool] = action;
    }
    // Undo and redo beside the tools, where the eye already is.
    tools->addSeparator();
    m_undo = tools->addAction(QStringLiteral("撤消"));
    m_undo->setObjectName(QStringLiteral("撤消"));
    m_undo->setShortcut(QKeySequence::Undo);
    connect(m_undo, &QAction::triggered, this, [this] { m_scene->undo(); });
    m_redo = tools->addAction(QStringLiteral("重做"));
    m_redo->setObjectName(QStringLiteral("重做"));
    m_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(m_redo, &QAction::triggered, this, [this] { m_scene->redo(); });

    auto* style = new QToolBar(this);
    style->setObjectName(QStringLiteral("标注样式"));
    style->setIconSize(QSize(16, 16));
    for (const PaletteColour& entry : kPalette) {
        const QColor colour = entry.colour;
        QAction* swatch = style->addAction(colourSwatchIcon(colour), QString::fromUtf8(entry.name));
        connect(swatch, &QAction::triggered, this,
                [this, colour] { changeStyle([colour](MarkStyle& s) { s.colour = colour; }); });
    }
    QAction* more = style->addAction(QStringLiteral("更多颜色…"));
    connect(more, &QAction::triggered, this, [this] {
        if (const std::optional<QColor> colour = m_dialogs.chooseColour(this, m_scene->style().colour)) {
            const QColor chosen = *colour;
            changeStyle([chosen](MarkStyle& s) { s.colour = chosen; });
        }
    });
    style->addSeparator();
    style->addWidget(new QLabel(QStringLiteral("粗细"), style));
    m_width = new QSpinBox(style);
    m_width->setObjectName(QStringLiteral("粗细"));
    m_width->setRange(static_cast<int>(kThinnestMark), static_cast<int>(kThickestMark));
    m_width->setToolTip(QStringLiteral("线条粗细（画的时候也可以用鼠标滚轮调整）"));
    style->addWidget(m_width);
    connect(m_width, &QSpinBox::valueChanged, this,
            [this](int width) { changeStyle([width](MarkStyle& s) { s.width = width; }); });
    m_filled = new QCheckBox(QStringLiteral("填充"), style);
    style->addWidget(m_filled);
    connect(m_filled, &QCheckBox::toggled, this,
            [this](bool on) { changeStyle([on](MarkStyle& s) { s.filled = on; }); });
    style->addSeparator();
    m_font = new QFontComboBox(style);
    m_font->setToolTip(QStringLiteral("文字的字体"));
    m_font->setMaximumWidth(150);
    style->addWidget(m_font);
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        const QString family = font.family();
        changeStyle([family](MarkStyle& s) { s.fontFamily = family; });
    });
    m_fontSize = new QSpinBox(style);
    m_fontSize->setRange(6, 400);
    m_fontSize->setToolTip(QStringLiteral("文字大小（图片像素）"));
    style->addWidget(m_fontSize);
    connect(m_fontSize, &QSpinBox::valueChanged, this,
            [this](int size) { changeStyle([size](MarkStyle& s) { s.fontSize = size; }); });
    m_backdrop = new QComboBox(style);
    m_backdrop->addItems({QStringLiteral("无衬底"), QStringLiteral("描边"), QStringLiteral("底框")});
    m_backdrop->setToolTip(QStringLiteral("让文字在任何图片上都看得清"));
    style->addWidget(m_backdrop);
    connect(m_backdrop, &QComboBox::currentIndexChanged, this, [this](int index) {
        changeStyle([index](MarkStyle& s) { s.backdrop = static_cast<TextBackdrop>(index); });
    });
    style->addSeparator();

    QAction* front = style->addAction(QStringLiteral("置于顶层"));
    front->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    connect(front, &QAction::triggered, this, [this] { m_scene->bringSelectionToFront(); });
    QAction* back = style->addAction(QStringLiteral("置于底层"));
    back->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    connect(back, &QAction::triggered, this, [this] { m_scene->sendSelectionToBack(); });
    QAction* remove = style->addAction(QStringLiteral("删除"));
    remove->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    connect(remove, &QAction::triggered, this, [this] { m_scene->deleteSelection(); });

    // Keys without a button.
    QAction* copyMarks = new QAction(QStringLiteral("复制标注"), this);
    copyMarks->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(copyMarks, &QAction::triggered, this, [this] { m_scene->copySelection(); });
    QAction* pasteMarks = new QAction(QStringLiteral("粘贴标注"), this);
    pasteMarks->setShortcut(QKeySequence::Paste);
    connect(pasteMarks, &QAction::triggered, this, [this] { m_scene->paste(); });
    addActions({copyMarks, pasteMarks});
    struct Nudge {
        Qt::Key key;
        QPointF step;
    };
    for (const Nudge& nudge : {Nudge{Qt::Key_Left, {-1, 0}}, Nudge{Qt::Key_Right, {1, 0}},
                               Nudge{Qt::Key_Up, {0, -1}}, Nudge{Qt::Key_Down, {0, 1}}}) {
        for (const int factor : {1, 10}) {
            auto* action = new QAction(this);
            action->setShortcut(factor == 1 ? QKeySequence(nudge.key) : QKeySequence(Qt::SHIFT | nudge.key));
            const QPointF offset = nudge.step * factor;
            connect(action, &QAction::triggered, this, [this, offset] { m_scene->nudgeSelection(offset); });
            addAction(action);
        }
    }

    auto* bars = new QVBoxLayout;
    bars->setSpacing(0);
    bars->addWidget(tools);
    bars->addWidget(style);
    static_cast<QVBoxLayout*>(layout())->addLayout(bars);
}

void EditorWindow::buildButtons() {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    struct Button {
        const char* caption;
        void (EditorWindow::*slot)();
        QKeySequence key;
    };
    for (const Button& button : {Button{"钉在桌面", &EditorWindow::pin, QKeySequence()},
                                 Button{"另存为", &EditorWindow::saveAs, QKeySequence::Save},
                                 Button{"复制", &EditorWindow::copyPicture, QKeySequence::Copy},
                                 Button{"完成", &EditorWindow::finish, QKeySequence()}}) {
        auto* push = new QPushButton(QString::fromUtf8(button.caption), this);
        push->setObjectName(QString::fromUtf8(button.caption));
        push->setAutoDefault(false);
        if (!button.key.isEmpty()) {
            push->setShortcut(button.key);
        }
        connect(push, &QPushButton::clicked, this, button.slot);
        row->addWidget(push);
        if (QString::fromUtf8(button.caption) == QStringLiteral("完成")) {
            push->setDefault(true);
        }
    }
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void EditorWindow::chooseTool(EditorTool tool) {
    m_scene->setTool(tool);
    m_toolActions.at(tool)->setChecked(true);
    m_view->setDragMode(tool == EditorTool::Select ? QGraphicsView::RubberBandDrag : QGraphicsView::NoDrag);
    m_view->viewport()->setCursor(tool == EditorTool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
}

void EditorWindow::showStyle(const MarkStyle& style) {
    const QSignalBlocker widthBlock(m_width);
    const QSignalBlocker filledBlock(m_filled);
    const QSignalBlocker fontBlock(m_font);
    const QSignalBlocker sizeBlock(m_fontSize);
    const QSignalBlocker backdropBlock(m_backdrop);
    m_width->setValue(static_cast<int>(style.width));
    m_filled->setChecked(style.filled);
    if (!style.fontFamily.isEmpty()) {
        m_font->setCurrentFont(QFont(style.fontFamily));
    }
    m_fontSize->setValue(static_cast<int>(style.fontSize));
    m_backdrop->setCurrentIndex(static_cast<int>(style.backdrop));
}

void EditorWindow::changeStyle(const std::function<void(MarkStyle&)>& change) {
    MarkStyle style = m_scene->style();
    change(style);
    m_scene->setStyle(style);
    showStyle(style);
}

void EditorWindow::fitViewToScreenScale() {
    // One picture pixel on one screen pixel: the view undoes the scale.
    const double ratio = devicePixelRatioF();
    m_view->setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    m_scene->setPixelsPerScreenPixel(ratio);
}

void EditorWindow::finish() {
    m_result = m_scene->flattened();
    m_finished = true;
    rememberChoices();
    accept();
}

void EditorWindow::copyPicture() {
    m_clipboard.putPicture(m_scene->flattened());
    m_scene->history().setClean();
}

void EditorWindow::saveAs() {
    if (SavePicture(m_scene->flattened(), m_dialogs, this, m_places) == SaveOutcome::Saved) {
        m_scene->history().setClean();
    }
}

void EditorWindow::pin() {
    auto* pinned = new PinWindow(m_scene->flattened(), m_dialogs, m_clipboard, m_places);
    pinned->show();
}

bool EditorWindow::mayLeave() {
    return m_scene->history().isClean() ||
           m_dialogs.question(this, QStringLiteral("图片标注"), QStringLiteral("标注还没有用上，要放弃吗？"));
}

AnnotateChoices EditorWindow::currentChoices() const {
    AnnotateChoices now;
    // Crop is a step, not a way of drawing: the editor never starts in it.
    now.tool = entryOf(m_scene->tool() == EditorTool::Crop ? EditorTool::Select : m_scene->tool()).name;
    now.colour = m_scene->style().colour.name().toStdString();
    now.width = static_cast<int>(m_scene->style().width);
    return now;
}

void EditorWindow::rememberChoices() {
    const AnnotateChoices now = currentChoices();
    // A preference: when the file cannot be written the editor still closes.
    if (writeAnnotateChoices(m_places, m_choices, now)) {
        m_choices = now;
    }
}

void EditorWindow::reject() {
    if (m_scene->tool() != EditorTool::Select && isVisible() && !m_closing) {
        chooseTool(EditorTool::Select);
        return;
    }
    if (!mayLeave()) {
        return;
    }
    rememberChoices();
    QDialog::reject();
}

void EditorWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing maps the window anew, and the desktop places it anew.
    if (onWayland() && !event->spontaneous() && windowHandle() != nullptr && m_floatRequest.isNull()) {
        m_floatRequest = new FloatWhenMapped(*this);
    }
    fitViewToScreenScale();
    // Moved to a screen of another scale: still one pixel on one.
    if (windowHandle() != nullptr) {
        connect(windowHandle(), &QWindow::screenChanged, this, &EditorWindow::fitViewToScreenScale,
                Qt::UniqueConnection);
    }
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    // The window's close button leaves at once (asking about the marks), not
    // tool by tool as Esc does.
    m_closing = true;
    QDialog::closeEvent(event);
    m_closing = false;
}

}  // namespace pixvane
