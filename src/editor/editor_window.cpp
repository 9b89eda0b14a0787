#include "editor/editor_window.h"

#include "bridge/picture_image.h"
#include "editor/editor_icons.h"
#include "editor/pin_window.h"
#include "files/picture_saver.h"
#include "floating/float_when_mapped.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "widgets/flow_layout.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFontComboBox>
#include <QFrame>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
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
        {EditorTool::Text, "text", "文字",
         "文字：单击后直接在图片上输入，Enter 换行，Ctrl+Enter 或单击别处结束", "T"},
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

bool drawsWithStyle(EditorTool tool) { return tool != EditorTool::Select && tool != EditorTool::Crop; }

// The tools that draw lines, which shared one colour and width before
// each tool had its own.
bool takesSharedStyle(EditorTool tool) {
    return tool == EditorTool::Arrow || tool == EditorTool::Line || tool == EditorTool::Rectangle ||
           tool == EditorTool::Ellipse || tool == EditorTool::Pen;
}

// What a tool draws with until the user chooses otherwise: a highlighter
// wide and yellow, so that it reads as a highlight and not as a line
// through the text; numbers at a size whose digits read.
MarkStyle defaultStyleOf(EditorTool tool) {
    MarkStyle style;
    if (tool == EditorTool::Highlighter) {
        style.colour = QColor(255, 220, 0);
        style.width = 16;
    }
    return style;
}

std::vector<std::string> drawingToolNames() {
    std::vector<std::string> names;
    for (const ToolEntry& entry : toolTable()) {
        if (drawsWithStyle(entry.tool)) {
            names.emplace_back(entry.name);
        }
    }
    return names;
}

// A text size that reads on the picture at the size it is shown: a
// fortieth of its height, within what a label needs.
double textSizeFitting(QSize picture) {
    constexpr int kSmallest = 14;
    constexpr int kLargest = 96;
    return std::clamp(qRound(picture.height() / 40.0), kSmallest, kLargest);
}

// The current colour at the current width: a stroke across a small chip,
// as thick as the next mark's line (up to the chip's height).
QPixmap currentStylePicture(const MarkStyle& style, double ratio) {
    const QSize size(40, 20);
    QPixmap chip(size * ratio);
    chip.setDevicePixelRatio(ratio);
    chip.fill(Qt::transparent);
    QPainter painter(&chip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 3, 3);
    const double thickness = std::clamp(style.width, 1.0, size.height() - 4.0);
    painter.setPen(QPen(style.colour, thickness, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6 + thickness / 2, size.height() / 2.0),
                     QPointF(size.width() - 6 - thickness / 2, size.height() / 2.0));
    return chip;
}

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

EditorWindow::EditorWindow(const QImage& picture, Dialogs& dialogs, Clipboard& clipboard,
                           const ProgramPlaces& places, QWidget* parent)
    : QDialog(parent),
      m_dialogs(dialogs),
      m_clipboard(clipboard),
      m_places(places),
      m_choices(readAnnotateChoices(places, drawingToolNames())) {
    setWindowTitle(QStringLiteral("图片标注"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    m_view = new QGraphicsView(this);
    m_view->setObjectName(QStringLiteral("标注画面"));
    m_view->viewport()->installEventFilter(this);
    // Scroll bars that came and went with the zoom would change the view's
    // room a moment after each step, moving the picture from under the
    // pointer that zoomed it.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    m_keyHelp = new QLabel(this);
    m_keyHelp->setObjectName(QStringLiteral("快捷键说明"));
    m_keyHelp->setTextFormat(Qt::RichText);
    m_keyHelp->setAutoFillBackground(true);
    m_keyHelp->setFrameShape(QFrame::StyledPanel);
    m_keyHelp->setMargin(12);
    m_keyHelp->installEventFilter(this);
    m_keyHelp->hide();

    for (const ToolEntry& entry : toolTable()) {
        if (!drawsWithStyle(entry.tool)) {
            continue;
        }
        MarkStyle style = defaultStyleOf(entry.tool);
        // What older versions kept for every tool still suits the tools
        // that draw lines.
        if (takesSharedStyle(entry.tool)) {
            if (!m_choices.colour.empty()) {
                style.colour = QColor(QString::fromStdString(m_choices.colour));
            }
            if (m_choices.width > 0) {
                style.width = m_choices.width;
            }
        }
        const auto stored = m_choices.tools.find(entry.name);
        if (stored != m_choices.tools.end()) {
            if (!stored->second.colour.empty()) {
                style.colour = QColor(QString::fromStdString(stored->second.colour));
            }
            if (stored->second.width > 0) {
                if (entry.tool == EditorTool::Text) {
                    style.fontSize = stored->second.width;
                    m_textSizeChosen = true;
                } else {
                    style.width = stored->second.width;
                }
            }
        }
        m_toolStyles[entry.tool] = style;
    }
    const MarkStyle style = m_toolStyles.at(EditorTool::Arrow);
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
    // Wide enough for the bars in one row where the screen allows, and
    // tall enough for the rows they take at that width.
    const QMargins margins = QDialog::layout()->contentsMargins();
    const int sides = margins.left() + margins.right();
    const QSize pictureSize = (QSizeF(picture.size()) / ratio).toSize();
    const int width =
        std::min(std::max({pictureSize.width() + 40, m_barsLayout->sizeHint().width() + sides, 640}),
                 available.width());
    const int barsHeight = m_barsLayout->heightForWidth(width - sides);
    const int buttonsHeight = 40;
    const int height =
        std::min(std::max(pictureSize.height() + 40, 300) + barsHeight + buttonsHeight, available.height());
    resize(width, height);
}

void EditorWindow::edit(const QImage& picture) {
    // A copy: the scene that holds the style goes.
    const MarkStyle style = m_scene->style();
    edit(picture, style, m_scene->tool());
}

void EditorWindow::edit(const QImage& picture, const MarkStyle& style, EditorTool tool) {
    if (!m_textSizeChosen && !picture.isNull()) {
        m_toolStyles[EditorTool::Text].fontSize = textSizeFitting(picture.size());
    }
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
    connect(m_scene, &AnnotationScene::styleChanged, this, [this](const MarkStyle& changed) {
        keepToolStyle(MarkStyle(m_scene->style()), changed);
        showStyle(changed);
    });
    showStyle(style);
    chooseTool(tool);
    if (isVisible()) {
        openingZoom();
    } else {
        fitViewToScreenScale();
    }
    m_result = QImage();
    m_finished = false;
}

EditorWindow::~EditorWindow() = default;

QToolButton* EditorWindow::buttonFor(QAction* action) {
    auto* button = new QToolButton(m_bars);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    m_barsLayout->addWidget(button);
    return button;
}

void EditorWindow::addBarSeparator() {
    auto* line = new QFrame(m_bars);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(20);
    m_barsLayout->addWidget(line);
}

void EditorWindow::buildToolbar() {
    // Tools and style in rows that wrap: every control stays reachable at
    // any width and scale (a toolbar hides what does not fit, and its
    // overflow menu leaves out the boxes).
    m_bars = new QWidget(this);
    m_bars->setObjectName(QStringLiteral("标注工具"));
    m_barsLayout = new FlowLayout(m_bars, 2);
    auto* group = new QActionGroup(this);
    for (const ToolEntry& entry : toolTable()) {
        auto* action = new QAction(editorToolIcon(entry.tool), QString::fromUtf8(entry.caption), this);
        action->setToolTip(
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(entry.tooltip), QLatin1String(entry.key)));
        action->setShortcut(QKeySequence(QLatin1String(entry.key)));
        action->setCheckable(true);
        action->setObjectName(QStringLiteral("tool_") + QLatin1String(entry.name));
        group->addAction(action);
        const EditorTool tool = entry.tool;
        connect(action, &QAction::triggered, this, [this, tool] { chooseTool(tool); });
        m_toolActions[entry.tool] = action;
        buttonFor(action);
    }
    // Undo and redo beside the tools, where the eye already is.
    addBarSeparator();
    m_undo = new QAction(QStringLiteral("撤消"), this);
    m_undo->setObjectName(QStringLiteral("撤消"));
    m_undo->setShortcut(QKeySequence::Undo);
    connect(m_undo, &QAction::triggered, this, [this] { m_scene->undo(); });
    buttonFor(m_undo);
    m_redo = new QAction(QStringLiteral("重做"), this);
    m_redo->setObjectName(QStringLiteral("重做"));
    m_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(m_redo, &QAction::triggered, this, [this] { m_scene->redo(); });
    buttonFor(m_redo);
    addBarSeparator();

    // The palette: the colour in use is the checked swatch, or "更多颜色…"
    // for one of the user's own.
    m_swatches = new QActionGroup(this);
    for (const PaletteColour& entry : kPalette) {
        const QColor colour = entry.colour;
        auto* swatch = new QAction(colourSwatchIcon(colour), QString::fromUtf8(entry.name), this);
        swatch->setCheckable(true);
        swatch->setData(colour);
        m_swatches->addAction(swatch);
        connect(swatch, &QAction::triggered, this,
                [this, colour] { changeStyle([colour](MarkStyle& s) { s.colour = colour; }); });
        buttonFor(swatch);
    }
    m_moreColours = new QAction(QStringLiteral("更多颜色…"), this);
    m_moreColours->setCheckable(true);
    m_swatches->addAction(m_moreColours);
    connect(m_moreColours, &QAction::triggered, this, [this] {
        if (const std::optional<QColor> colour = m_dialogs.chooseColour(this, m_scene->style().colour)) {
            const QColor chosen = *colour;
            changeStyle([chosen](MarkStyle& s) { s.colour = chosen; });
        } else {
            showStyle(m_scene->style());
        }
    });
    buttonFor(m_moreColours);
    // What the next mark looks like: its colour at its width.
    m_current = new QLabel(m_bars);
    m_current->setObjectName(QStringLiteral("当前样式"));
    m_barsLayout->addWidget(m_current);
    m_barsLayout->addWidget(new QLabel(QStringLiteral("粗细"), m_bars));
    m_width = new QSpinBox(m_bars);
    m_width->setObjectName(QStringLiteral("粗细"));
    m_width->setRange(static_cast<int>(kThinnestMark), static_cast<int>(kThickestMark));
    m_width->setToolTip(QStringLiteral("线条粗细（画的时候也可以用鼠标滚轮调整）"));
    m_barsLayout->addWidget(m_width);
    connect(m_width, &QSpinBox::valueChanged, this,
            [this](int width) { changeStyle([width](MarkStyle& s) { s.width = width; }); });
    m_filled = new QCheckBox(QStringLiteral("填充"), m_bars);
    m_barsLayout->addWidget(m_filled);
    connect(m_filled, &QCheckBox::toggled, this,
            [this](bool on) { changeStyle([on](MarkStyle& s) { s.filled = on; }); });
    addBarSeparator();
    m_font = new QFontComboBox(m_bars);
    m_font->setToolTip(QStringLiteral("文字的字体"));
    m_font->setMaximumWidth(150);
    m_barsLayout->addWidget(m_font);
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        const QString family = font.family();
        changeStyle([family](MarkStyle& s) { s.fontFamily = family; });
    });
    m_fontSize = new QSpinBox(m_bars);
    m_fontSize->setObjectName(QStringLiteral("文字大小"));
    m_fontSize->setRange(6, 400);
    m_fontSize->setToolTip(QStringLiteral("文字大小（图片像素）"));
    m_barsLayout->addWidget(m_fontSize);
    connect(m_fontSize, &QSpinBox::valueChanged, this,
            [this](int size) { changeStyle([size](MarkStyle& s) { s.fontSize = size; }); });
    m_backdrop = new QComboBox(m_bars);
    m_backdrop->setObjectName(QStringLiteral("文字衬底"));
    m_backdrop->addItems({QStringLiteral("无衬底"), QStringLiteral("描边"), QStringLiteral("底框")});
    m_backdrop->setToolTip(QStringLiteral("让文字在任何图片上都看得清"));
    m_barsLayout->addWidget(m_backdrop);
    connect(m_backdrop, &QComboBox::currentIndexChanged, this, [this](int index) {
        changeStyle([index](MarkStyle& s) { s.backdrop = static_cast<TextBackdrop>(index); });
    });
    addBarSeparator();

    auto* front = new QAction(QStringLiteral("置于顶层"), this);
    front->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    connect(front, &QAction::triggered, this, [this] { m_scene->bringSelectionToFront(); });
    buttonFor(front);
    auto* back = new QAction(QStringLiteral("置于底层"), this);
    back->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    connect(back, &QAction::triggered, this, [this] { m_scene->sendSelectionToBack(); });
    buttonFor(back);
    auto* remove = new QAction(QStringLiteral("删除"), this);
    remove->setObjectName(QStringLiteral("删除"));
    remove->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    connect(remove, &QAction::triggered, this, [this] { m_scene->deleteSelection(); });
    buttonFor(remove);

    // The keys of every tool and command, over the picture.
    auto* help = new QAction(QStringLiteral("快捷键"), this);
    help->setObjectName(QStringLiteral("快捷键"));
    help->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_Question)});
    connect(help, &QAction::triggered, this, [this] { showKeyHelp(!m_keyHelp->isVisible()); });
    addAction(help);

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

    static_cast<QVBoxLayout*>(layout())->addWidget(m_bars);
}

void EditorWindow::buildButtons() {
    auto* row = new QHBoxLayout;
    // The zoom, beside the buttons that change it.
    struct ZoomButton {
        const char* caption;
        const char* tooltip;
        void (EditorWindow::*slot)();
        QList<QKeySequence> keys;
    };
    for (const ZoomButton& button :
         {ZoomButton{"适合窗口",
                     "整幅图片放进窗口 (Ctrl+0)",
                     &EditorWindow::zoomToFit,
                     {QKeySequence(Qt::CTRL | Qt::Key_0)}},
          ZoomButton{"1:1",
                     "一个图片像素占一个屏幕像素 (Ctrl+1)",
                     &EditorWindow::zoomToActualSize,
                     {QKeySequence(Qt::CTRL | Qt::Key_1)}},
          ZoomButton{"放大",
                     "放大 (Ctrl++，Ctrl+滚轮)",
                     &EditorWindow::zoomIn,
                     {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
          ZoomButton{"缩小", "缩小 (Ctrl+-，Ctrl+滚轮)", &EditorWindow::zoomOut, {QKeySequence::ZoomOut}}}) {
        auto* action = new QAction(QString::fromUtf8(button.caption), this);
        action->setObjectName(QString::fromUtf8(button.caption));
        action->setToolTip(QString::fromUtf8(button.tooltip));
        action->setShortcuts(button.keys);
        connect(action, &QAction::triggered, this, button.slot);
        auto* push = new QToolButton(this);
        push->setDefaultAction(action);
        push->setAutoRaise(true);
        row->addWidget(push);
    }
    m_zoomShown = new QLabel(this);
    m_zoomShown->setObjectName(QStringLiteral("缩放比例"));
    m_zoomShown->setMinimumWidth(m_zoomShown->fontMetrics().horizontalAdvance(QStringLiteral("1600%")) + 8);
    row->addWidget(m_zoomShown);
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
    // Each drawing tool draws in its own style; selecting keeps the style
    // last drawn with, for the marks selected.
    if (drawsWithStyle(tool)) {
        m_scene->setStyle(m_toolStyles.at(tool));
        showStyle(m_toolStyles.at(tool));
    }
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
    // The swatch of the colour in use is checked; a colour of the user's
    // own checks "更多颜色…".
    QAction* chosen = m_moreColours;
    for (QAction* swatch : m_swatches->actions()) {
        if (swatch != m_moreColours && swatch->data().value<QColor>() == style.colour) {
            chosen = swatch;
        }
    }
    chosen->setChecked(true);
    m_current->setPixmap(currentStylePicture(style, devicePixelRatioF()));
    m_current->setToolTip(
        QStringLiteral("当前颜色 %1，粗细 %2").arg(style.colour.name()).arg(static_cast<int>(style.width)));
}

void EditorWindow::changeStyle(const std::function<void(MarkStyle&)>& change) {
    const MarkStyle before = m_scene->style();
    MarkStyle style = before;
    change(style);
    m_scene->setStyle(style);
    keepToolStyle(before, style);
    showStyle(style);
}

void EditorWindow::keepToolStyle(const MarkStyle& before, const MarkStyle& after) {
    const EditorTool tool = m_scene->tool();
    if (drawsWithStyle(tool)) {
        m_toolStyles[tool] = after;
    }
    // The text's font, size and backdrop are the text tool's, whichever
    // tool was on when they were chosen.
    MarkStyle& text = m_toolStyles[EditorTool::Text];
    if (after.fontSize != before.fontSize) {
        text.fontSize = after.fontSize;
        m_textSizeChosen = true;
    }
    if (after.fontFamily != before.fontFamily) {
        text.fontFamily = after.fontFamily;
    }
    if (after.backdrop != before.backdrop) {
        text.backdrop = after.backdrop;
    }
}

namespace {

// Below one, any scale (smoothed); above it, whole multiples only, so that
// a picture pixel is always the same number of screen pixels.
constexpr std::array<double, 15> kZoomSteps = {
    1.0 / 16, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1, 2, 3, 4, 6, 8, 12, 16};

}  // namespace

void EditorWindow::fitViewToScreenScale() { applyZoom(m_zoom); }

void EditorWindow::applyZoom(double zoom) {
    m_zoom = std::clamp(zoom, kZoomSteps.front(), kZoomSteps.back());
    // `m_zoom` screen pixels for a picture pixel: the view undoes the
    // interface's scale.
    const double ratio = devicePixelRatioF();
    m_view->setTransform(QTransform::fromScale(m_zoom / ratio, m_zoom / ratio));
    m_scene->setPixelsPerScreenPixel(ratio / m_zoom);
    m_zoomShown->setText(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
}

double EditorWindow::fittingZoom() const {
    const QSizeF room = QSizeF(m_view->viewport()->size()) * devicePixelRatioF();
    const QSize picture = m_scene->picture().size();
    if (picture.isEmpty()) {
        return 1;
    }
    return std::min(room.width() / picture.width(), room.height() / picture.height());
}

void EditorWindow::zoomToFit() {
    // A small picture is not blown up to fill the window.
    applyZoom(std::min(fittingZoom(), 1.0));
}

void EditorWindow::zoomToActualSize() { applyZoom(1); }

void EditorWindow::zoomIn() {
    const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom * 1.001);
    applyZoom(next != kZoomSteps.end() ? *next : kZoomSteps.back());
}

void EditorWindow::zoomOut() {
    const auto below = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom * 0.999);
    applyZoom(below != kZoomSteps.begin() ? *(below - 1) : kZoomSteps.front());
}

void EditorWindow::openingZoom() {
    // Larger than the view: all of it, fitted. Otherwise one picture pixel
    // on one screen pixel, from its top-left corner.
    if (fittingZoom() < 1) {
        applyZoom(fittingZoom());
    } else {
        applyZoom(1);
    }
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->minimum());
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->minimum());
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
    // A click on the key help puts it away.
    if (watched == m_keyHelp && event->type() == QEvent::MouseButtonPress) {
        showKeyHelp(false);
        return true;
    }
    // Ctrl and the wheel zoom around the pointer; the wheel alone stays the
    // scene's (scrolling, or the width while drawing).
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if ((wheel->modifiers() & Qt::ControlModifier) != 0 && wheel->angleDelta().y() != 0) {
            const QPointF under = m_view->mapToScene(wheel->position().toPoint());
            if (wheel->angleDelta().y() > 0) {
                zoomIn();
            } else {
                zoomOut();
            }
            // The picture point under the pointer stays under it.
            const QPointF now = m_view->mapFromScene(under);
            const QPointF shift = now - wheel->position();
            m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value() +
                                                    qRound(shift.x()));
            m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() + qRound(shift.y()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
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
    // Where the picture was: over the region it was cut from while it is
    // still that picture (not cropped, not another one), or else where this
    // view shows it.
    const bool fromRegion = !m_pictureOnScreen.isNull() && m_placedScene == m_scene &&
                            m_scene->picture().cacheKey() == m_placedPicture;
    pinned->showAt(fromRegion ? m_pictureOnScreen.topLeft()
                              : m_view->viewport()->mapToGlobal(m_view->mapFromScene(QPointF(0, 0))));
}

void EditorWindow::setPictureOnScreen(const QRect& place) {
    m_pictureOnScreen = place;
    m_placedScene = m_scene;
    m_placedPicture = m_scene->picture().cacheKey();
}

bool EditorWindow::mayLeave() {
    return m_scene->history().isClean() ||
           m_dialogs.question(this, QStringLiteral("图片标注"), QStringLiteral("标注还没有用上，要放弃吗？"));
}

AnnotateChoices EditorWindow::currentChoices() const {
    AnnotateChoices now;
    // Crop is a step, not a way of drawing: the editor never starts in it.
    now.tool = entryOf(m_scene->tool() == EditorTool::Crop ? EditorTool::Select : m_scene->tool()).name;
    // The older keys are read, never written again.
    now.colour = m_choices.colour;
    now.width = m_choices.width;
    for (const auto& [tool, style] : m_toolStyles) {
        ToolChoice& choice = now.tools[entryOf(tool).name];
        choice.colour = style.colour.name().toStdString();
        if (tool == EditorTool::Text) {
            // A size fitted to the picture is not the user's choice.
            const auto stored = m_choices.tools.find("text");
            choice.width = m_textSizeChosen ? static_cast<int>(style.fontSize)
                                            : (stored != m_choices.tools.end() ? stored->second.width : 0);
        } else {
            choice.width = static_cast<int>(style.width);
        }
    }
    return now;
}

void EditorWindow::rememberChoices() {
    const AnnotateChoices now = currentChoices();
    // A preference: when the file cannot be written the editor still closes.
    if (writeAnnotateChoices(m_places, m_choices, now)) {
        m_choices = now;
    }
}

QString EditorWindow::keyHelpText(int columns) const {
    std::vector<std::pair<QString, QString>> keys;
    for (const ToolEntry& entry : toolTable()) {
        // The tool's name: what it does at length is its button's tooltip.
        keys.emplace_back(QLatin1String(entry.key), QString::fromUtf8(entry.caption));
    }
    keys.emplace_back(QStringLiteral("Enter / Ctrl+Enter / Esc"),
                      QStringLiteral("输入文字时：换行 / 结束 / 取消"));
    keys.emplace_back(QStringLiteral("Ctrl+Z / Ctrl+Y"), QStringLiteral("撤消 / 重做"));
    keys.emplace_back(QStringLiteral("Delete"), QStringLiteral("删除选中的标注"));
    keys.emplace_back(QStringLiteral("方向键 / Shift+方向键"),
                      QStringLiteral("选中的标注移动 1 / 10 个像素"));
    keys.emplace_back(QStringLiteral("Ctrl+] / Ctrl+["), QStringLiteral("置于顶层 / 置于底层"));
    keys.emplace_back(QStringLiteral("Ctrl+Shift+C / Ctrl+V"), QStringLiteral("复制标注 / 粘贴标注"));
    keys.emplace_back(QStringLiteral("鼠标滚轮"), QStringLiteral("画的时候调整粗细"));
    keys.emplace_back(QStringLiteral("Ctrl+滚轮、Ctrl++ / Ctrl+-"), QStringLiteral("放大 / 缩小"));
    keys.emplace_back(QStringLiteral("Ctrl+0 / Ctrl+1"), QStringLiteral("适合窗口 / 1:1"));
    keys.emplace_back(QStringLiteral("Ctrl+C / Ctrl+S"), QStringLiteral("复制图片 / 另存为"));
    keys.emplace_back(QStringLiteral("Esc"), QStringLiteral("回到选择工具，再按一次离开"));
    keys.emplace_back(QStringLiteral("F1 / ?"), QStringLiteral("显示或隐藏本说明"));
    // Down the first column, then the next.
    const std::size_t perColumn = (keys.size() + columns - 1) / static_cast<std::size_t>(columns);
    QString rows;
    for (std::size_t row = 0; row < perColumn; ++row) {
        rows += QStringLiteral("<tr>");
        for (std::size_t at = row; at < keys.size(); at += perColumn) {
            rows += QStringLiteral("<td align=right><b>%1</b></td><td>&nbsp;&nbsp;%2&nbsp;&nbsp;&nbsp;</td>")
                        .arg(keys[at].first.toHtmlEscaped(), keys[at].second.toHtmlEscaped());
        }
        rows += QStringLiteral("</tr>");
    }
    return QStringLiteral("<table cellspacing=2>%1</table>").arg(rows);
}

void EditorWindow::showKeyHelp(bool shown) {
    if (!shown) {
        m_keyHelp->hide();
        return;
    }
    // Over the whole editor, in as many columns as its height needs.
    const QRect room = rect().marginsRemoved(QMargins(4, 4, 4, 4));
    constexpr int kMostColumns = 3;
    for (int columns = 1; columns <= kMostColumns; ++columns) {
        m_keyHelp->setText(keyHelpText(columns));
        const QSize wanted = m_keyHelp->sizeHint();
        if (wanted.height() <= room.height() || wanted.width() > room.width()) {
            if (wanted.width() > room.width() && columns > 1) {
                m_keyHelp->setText(keyHelpText(columns - 1));  // the widest that fits
            }
            break;
        }
    }
    const QSize size = m_keyHelp->sizeHint().boundedTo(room.size());
    m_keyHelp->setGeometry(QRect(room.center() - QPoint(size.width() / 2, size.height() / 2), size));
    m_keyHelp->show();
    m_keyHelp->raise();
}

void EditorWindow::reject() {
    // Esc first puts away the key help.
    if (m_keyHelp->isVisible() && !m_closing) {
        showKeyHelp(false);
        return;
    }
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
    if (!event->spontaneous()) {
        openingZoom();
    }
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
