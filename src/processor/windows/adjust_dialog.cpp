/*
 * Builds the modal adjust dialog: two preview boards above a tab widget with one hidden page per
 * AdjustMode, plus OK and Cancel. A slider move recomputes the after-preview from a snapshot of
 * the unchanged before-preview, so the result depends only on the current offset. Flip and rotate
 * presses instead change the after-preview's current picture and record the press in the pending
 * flags or the rotation angle. The tab index, the caption index and the m_sliders slot are each
 * the AdjustMode's integer value, so the pages must be added in enum order. edit() reads the page
 * and the pending state back once OK is taken.
 */
#include "processor/windows/adjust_dialog.h"

#include "processor/core/geometry.h"
#include "processor/windows/processor_artwork.h"
#include "processor/windows/processor_layout.h"
#include "processor/windows/rotate_page.h"
#include "widgets/drawing_board.h"
#include "widgets/wait_cursor.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <utility>

namespace pixvane {

namespace {

constexpr int kClientWidth = 378;
constexpr int kClientHeight = 320;
// Side of each preview board, and of the square the whole picture is scaled to on the rotate page.
constexpr int kPreviewSide = 160;
// Slider middle. Sliders run 0..200, and position minus this gives the offset -100..100 that the
// pixel adjustments accept; for example, position 130 means offset 30.
constexpr int kSliderStart = 100;

// Window titles indexed by AdjustMode's value, in the same order as the pages createPages adds.
const char* const kCaptions[] = {
    "图片处理器---饱和度调整", "图片处理器---亮度调整", "图片处理器---对比度调整", "图片处理器---翻转",
    "图片处理器---旋转",       "图片处理器---红色调整", "图片处理器---绿色调整",   "图片处理器---蓝色调整",
};

// A sunken frame, 164 pixels square, placed at x inside the preview group; the caller makes a
// preview board its child.
QFrame* pictureBox(const char* name, QWidget* parent, int x) {
    auto* box = new QFrame(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setFrameShape(QFrame::StyledPanel);
    box->setFrameShadow(QFrame::Sunken);
    box->setGeometry(x, 17, 164, 164);
    return box;
}

}  // namespace

AdjustDialog::AdjustDialog(const QImage& picture, AdjustMode mode, QWidget* parent)
    : QDialog(parent), m_picture(picture) {
    setObjectName(QStringLiteral("AdjustDialog"));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    // The wait cursor object lives until the constructor returns, so it spans building the pages
    // and the first preview.
    const WaitCursor wait;
    createPreviews();
    createPages();

    auto* ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("按钮1"));
    ok->setGeometry(204, 286, 72, 24);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
    cancel->setObjectName(QStringLiteral("按钮2"));
    cancel->setGeometry(290, 286, 72, 24);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The mode's value is both the tab index and the caption index; this holds only because
    // createPages adds the pages in AdjustMode order.
    const int page = static_cast<int>(mode);
    m_pages->setCurrentIndex(page);
    setWindowTitle(QString::fromUtf8(kCaptions[page]));
    // Rotate gets a square preview, so quarter-turns of the after-preview keep its shape; every
    // other page sizes both boards from the picture through previewGeometry.
    if (mode == AdjustMode::Rotate) {
        previewWholePicture();
    } else {
        LayOutPreviews();
    }
}

void AdjustDialog::createPreviews() {
    auto* group = new QGroupBox(QStringLiteral("预览"), this);
    group->setObjectName(QStringLiteral("分组框1"));
    group->setGeometry(8, 8, 354, 204);

    // The after-preview is the left box and the before-preview the right one.
    QFrame* afterBox = pictureBox("图片框2", group, 10);
    m_after = new DrawingBoard(afterBox);
    m_after->setObjectName(QStringLiteral("画板2"));
    m_after->setGeometry(0, 0, kPreviewSide, kPreviewSide);
    auto* afterLabel = new QLabel(QStringLiteral("之后"), group);
    afterLabel->setObjectName(QStringLiteral("标签2"));
    afterLabel->setGeometry(10, 184, 161, 16);
    afterLabel->setAlignment(Qt::AlignCenter);

    QFrame* beforeBox = pictureBox("图片框1", group, 181);
    m_before = new DrawingBoard(beforeBox);
    m_before->setObjectName(QStringLiteral("画板1"));
    m_before->setGeometry(0, 0, kPreviewSide, kPreviewSide);
    auto* beforeLabel = new QLabel(QStringLiteral("之前"), group);
    beforeLabel->setObjectName(QStringLiteral("标签1"));
    beforeLabel->setGeometry(181, 184, 161, 16);
    beforeLabel->setAlignment(Qt::AlignCenter);
}

void AdjustDialog::createPages() {
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("选择夹1"));
    m_pages->setGeometry(0, 214, 375, 106);
    // One page per mode; the dialog is opened on one, so the headers ("0" to
    // "7") are not shown.
    m_pages->tabBar()->hide();
    m_pages->setDocumentMode(true);
    // Pages are added in AdjustMode order, 0 to 7, which the constructor and edit() rely on when
    // they convert between tab index and mode.
    m_pages->addTab(
        createSliderPage(AdjustMode::Saturation, "分组框2", "饱和度", "饱和度滑块条", "饱和度标签"),
        QStringLiteral("0"));
    m_pages->addTab(createSliderPage(AdjustMode::Brightness, "分组框4", "亮度", "亮度滑块条", "亮度标签"),
                    QStringLiteral("1"));
    m_pages->addTab(createSliderPage(AdjustMode::Contrast, "分组框5", "对比度", "对比度滑块条", "对比度标签"),
                    QStringLiteral("2"));
    m_pages->addTab(createButtonPage("分组框3", "翻转", "水平翻转按钮", "垂直翻转按钮", "标签3",
                                     "水平翻转与垂直翻转", false),
                    QStringLiteral("3"));
    m_pages->addTab(createButtonPage("分组框6", "旋转", "逆时针旋转按钮", "顺时针旋转按钮", "标签4",
                                     "逆时针旋转与顺时针旋转", true),
                    QStringLiteral("4"));
    m_pages->addTab(createSliderPage(AdjustMode::Red, "分组框7", "基色调整(红色)", "红色滑块条", "红色标签"),
                    QStringLiteral("5"));
    m_pages->addTab(
        createSliderPage(AdjustMode::Green, "分组框8", "基色调整(绿色)", "绿色滑块条", "绿色标签"),
        QStringLiteral("6"));
    m_pages->addTab(createSliderPage(AdjustMode::Blue, "分组框9", "基色调整(蓝色)", "蓝色滑块条", "蓝色标签"),
                    QStringLiteral("7"));
}

QWidget* AdjustDialog::createSliderPage(AdjustMode mode, const char* group, const char* caption,
                                        const char* slider, const char* label) {
    auto* page = new QWidget;
    auto* box = new QGroupBox(QString::fromUtf8(caption), page);
    box->setObjectName(QString::fromUtf8(group));
    box->setGeometry(8, 8, 354, 57);
    auto* bar = new QSlider(Qt::Horizontal, box);
    bar->setObjectName(QString::fromUtf8(slider));
    bar->setGeometry(12, 20, 264, 26);
    // Range and start value are set before the valueChanged connection below, so building the page
    // triggers no preview update, and the value label stays empty until the first move.
    bar->setRange(0, 2 * kSliderStart);
    bar->setValue(kSliderStart);
    bar->setPageStep(10);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(20);
    auto* value = new QLabel(box);
    value->setObjectName(QString::fromUtf8(label));
    value->setGeometry(282, 24, 56, 20);
    // Only slider pages fill their slot in m_sliders; the Flip and Rotate slots stay null, which
    // edit() checks.
    m_sliders[static_cast<std::size_t>(mode)] = {bar, value};
    // The mode is captured per page, so one handler serves all six sliders.
    connect(bar, &QSlider::valueChanged, this, [this, mode](int position) { onSliderMoved(mode, position); });
    return page;
}

QWidget* AdjustDialog::createButtonPage(const char* group, const char* caption, const char* left,
                                        const char* right, const char* labelName, const char* text,
                                        bool rotate) {
    auto* page = new QWidget;
    auto* box = new QGroupBox(QString::fromUtf8(caption), page);
    box->setObjectName(QString::fromUtf8(group));
    box->setGeometry(8, 8, 354, 57);
    auto* first = new QToolButton(box);
    first->setObjectName(QString::fromUtf8(left));
    first->setGeometry(38, 18, 32, 32);
    first->setIconSize(QSize(32, 32));
    auto* second = new QToolButton(box);
    second->setObjectName(QString::fromUtf8(right));
    second->setGeometry(108, 18, 32, 32);
    second->setIconSize(QSize(32, 32));
    auto* label = new QLabel(QString::fromUtf8(text), box);
    label->setObjectName(QString::fromUtf8(labelName));
    label->setGeometry(188, 26, 144, 16);
    // On the rotate page the left button turns counter-clockwise and the right one clockwise; on
    // the flip page they mirror horizontally and vertically.
    if (rotate) {
        first->setIcon(arrowIcon(ArrowIcon::CounterClockwise));
        first->setToolTip(QStringLiteral("逆时针旋转"));
        second->setIcon(arrowIcon(ArrowIcon::Clockwise));
        second->setToolTip(QStringLiteral("顺时针旋转"));
        connect(first, &QToolButton::clicked, this, [this] { rotatePreview(false); });
        connect(second, &QToolButton::clicked, this, [this] { rotatePreview(true); });
    } else {
        first->setIcon(arrowIcon(ArrowIcon::FlipHorizontal));
        first->setToolTip(QStringLiteral("水平翻转"));
        second->setIcon(arrowIcon(ArrowIcon::FlipVertical));
        second->setToolTip(QStringLiteral("垂直翻转"));
        connect(first, &QToolButton::clicked, this, &AdjustDialog::FlipPreviewHorizontally);
        connect(second, &QToolButton::clicked, this, &AdjustDialog::FlipPreviewVertically);
    }
    return page;
}

void AdjustDialog::LayOutPreviews() {
    const QImage& picture = m_picture;
    // Both boards get the same geometry and picture, so before and after start identical, at the
    // pixel size the kernels later read through pictureSizeOf.
    const QRect geometry = previewGeometry(picture.size());
    m_before->setGeometry(geometry);
    m_after->setGeometry(geometry);
    m_before->setBackgroundPicture(picture);
    m_after->setBackgroundPicture(picture);
}

void AdjustDialog::previewWholePicture() {
    // The whole picture squeezed into the square: a quarter-turn of the
    // after-preview keeps it square.
    const QImage square =
        m_picture.scaled(kPreviewSide, kPreviewSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_before->setGeometry(0, 0, kPreviewSide, kPreviewSide);
    m_after->setGeometry(0, 0, kPreviewSide, kPreviewSide);
    m_before->setBackgroundPicture(square);
    m_after->setBackgroundPicture(square);
}

int AdjustDialog::sliderOffset(AdjustMode mode) const {
    // Reads the slider's current value; for Flip and Rotate the slot is null, so this may only be
    // asked for slider pages.
    return m_sliders[static_cast<std::size_t>(mode)].slider->value() - kSliderStart;
}

void AdjustDialog::onSliderMoved(AdjustMode mode, int position) {
    m_sliders[static_cast<std::size_t>(mode)].value->setText(QString::number(position - kSliderStart));
    // Always starts from the unchanged before-preview, so moves do not accumulate: moving from 130
    // to 120 applies offset 20 to the original picture, not 30 and then -10.
    const PictureBytes before = m_before->BoardSnapshot();
    PictureBytes after;
    // When the adjustment returns false, the after-preview keeps whatever it showed last.
    if (adjustPicture(mode, sliderOffset(mode), before, pictureSizeOf(*m_before), after)) {
        m_after->setBackgroundPicture(after);
    }
}

void AdjustDialog::FlipPreviewHorizontally() {
    PictureBytes mirrored;
    // Mirrors the after-preview as it now is, so presses compose: two presses restore the picture.
    if (mirrorLeftRight(m_after->BoardSnapshot(), pictureSizeOf(*m_after), mirrored)) {
        m_after->setBackgroundPicture(mirrored);
    }
    // OK applies this flag at full size, not the preview itself; an even number of presses leaves
    // it false.
    m_flipHorizontalPending = !m_flipHorizontalPending;
}

void AdjustDialog::FlipPreviewVertically() {
    PictureBytes mirrored;
    if (mirrorTopBottom(m_after->BoardSnapshot(), pictureSizeOf(*m_after), mirrored)) {
        m_after->setBackgroundPicture(mirrored);
    }
    m_flipVerticalPending = !m_flipVerticalPending;
}

void AdjustDialog::rotatePreview(bool clockwise) {
    const PictureSize size = pictureSizeOf(*m_after);
    PictureBytes turned;
    // Turns the after-preview's current picture, so presses accumulate just like the angle kept
    // below.
    const bool ok = clockwise ? RotateClockwise(m_after->BoardSnapshot(), size, turned)
                              : RotateCounterClockwise(m_after->BoardSnapshot(), size, turned);
    if (ok) {
        const PictureSize newSize = quarterTurnedSize(size);
        // The board's pixel size is swapped before the new picture is set, so the next
        // pictureSizeOf and snapshot match the turned picture.
        m_after->setPixelSize(QSize(newSize.width, newSize.height));
        m_after->setBackgroundPicture(turned);
    }
    // The angle wraps to 0 past ±270. Four clockwise presses go 90, 180, 270, and then 360 becomes
    // 0, which pendingTurnForAngle maps to no turn.
    m_rotationAngle = angleAfterPress(m_rotationAngle, clockwise);
}

PictureEdit AdjustDialog::edit() const {
    PictureEdit edit;
    // The tab bar is hidden, so this is the page the constructor selected for the dialog's mode.
    edit.page = static_cast<AdjustMode>(m_pages->currentIndex());
    // Flip and Rotate have no slider, so their offset stays 0.
    if (m_sliders[static_cast<std::size_t>(edit.page)].slider != nullptr) {
        edit.offset = sliderOffset(edit.page);
    }
    // The flip flags and angle are copied for every page; applyAdjustment reads them only for Flip
    // and Rotate.
    edit.flipHorizontal = m_flipHorizontalPending;
    edit.flipVertical = m_flipVerticalPending;
    edit.rotationAngle = m_rotationAngle;
    return edit;
}

}  // namespace pixvane
