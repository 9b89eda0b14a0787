/*
 * A fixed-size dialog that asks for a new width and height, with an optional locked
 * width-to-height ratio. Typing into the width or height box rewrites the other box only while the
 * typed box has the focus; eventFilter tracks that with m_widthBoxActive and m_heightBoxActive.
 * This way a box being filled in by code does not start a chain of rewrites. acceptSizes checks
 * the numbers and stores the target size in m_edit before accepting.
 */
#include "processor/windows/resize_dialog.h"

#include "platform/dialogs.h"
#include "processor/windows/processor_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace pixvane {

namespace {

constexpr int kClientWidth = 315;
constexpr int kClientHeight = 145;
// What a resized picture may take: Qt's own limit for one image.
constexpr qint64 kMaxPictureBytes = qint64{1} << 30;

QLabel* label(const char* name, const char* text, QWidget* parent, QRect geometry) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(geometry);
    return l;
}

QLineEdit* box(const char* name, QWidget* parent, QRect geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(geometry);
    return edit;
}

}  // namespace

ResizeDialog::ResizeDialog(QSize pictureSize, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("ResizeDialog"));
    setWindowTitle(QStringLiteral("图片处理器---调整大小"));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);

    auto* group = new QGroupBox(QStringLiteral("新尺寸"), this);
    group->setObjectName(QStringLiteral("分组框1"));
    group->setGeometry(9, 8, 231, 120);
    label("标签1", "宽度", group, {96, 26, 24, 16});
    m_width = box("编辑框1", group, {128, 26, 47, 16});
    label("标签3", "像素", group, {183, 26, 24, 16});
    label("标签2", "高度", group, {96, 56, 24, 16});
    m_height = box("编辑框2", group, {128, 55, 47, 16});
    label("标签4", "像素", group, {183, 56, 24, 16});
    m_keepRatio = new QCheckBox(QStringLiteral("保持外观比例"), group);
    m_keepRatio->setObjectName(QStringLiteral("选择框1"));
    m_keepRatio->setGeometry(28, 83, 96, 24);
    m_keepRatio->setChecked(true);
    m_ratio = box("编辑框3", group, {128, 86, 47, 16});
    label("标签5", "比 1", group, {183, 83, 24, 24});

    // Whole numbers in the size boxes, decimals in the ratio box; the C
    // locale so that the decimal separator is always a point.
    auto* whole = new QIntValidator(0, std::numeric_limits<int>::max(), this);
    m_width->setValidator(whole);
    m_height->setValidator(whole);
    auto* decimal = new QDoubleValidator(0, 1e6, 3, this);
    decimal->setNotation(QDoubleValidator::StandardNotation);
    decimal->setLocale(QLocale::c());
    m_ratio->setValidator(decimal);

    auto* ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("按钮1"));
    ok->setGeometry(248, 62, 56, 24);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ResizeDialog::acceptSizes);
    auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
    cancel->setObjectName(QStringLiteral("按钮2"));
    cancel->setGeometry(248, 96, 56, 24);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(m_width, &QLineEdit::textChanged, this, &ResizeDialog::onWidthChanged);
    connect(m_height, &QLineEdit::textChanged, this, &ResizeDialog::onHeightChanged);
    connect(m_ratio, &QLineEdit::textChanged, this, &ResizeDialog::onRatioChanged);
    // The ratio box can be edited only while the ratio is kept.
    connect(m_keepRatio, &QCheckBox::toggled, m_ratio, &QLineEdit::setEnabled);
    // The filter watches FocusIn to track which box the user is typing in.
    for (QLineEdit* edit : {m_width, m_height, m_ratio}) {
        edit->installEventFilter(this);
    }

    // Neither box is being edited while the dialog fills them in.
    m_widthBoxActive = false;
    m_heightBoxActive = false;
    m_width->setText(QString::number(pictureSize.width()));
    m_height->setText(QString::number(pictureSize.height()));
    // For 640 x 480 the ratio is 1.3333334, shown as 1.333.
    m_resizeRatio = static_cast<float>(boxValue(m_width->text()) / boxValue(m_height->text()));
    m_ratio->setText(ratioText(m_resizeRatio));
    m_width->setFocus();
    // After filling, the width box counts as the one being edited, matching its focus.
    m_widthBoxActive = true;
    m_heightBoxActive = false;
    m_width->selectAll();
}

bool ResizeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Focus in the ratio box clears both flags.
        m_widthBoxActive = watched == m_width;
        m_heightBoxActive = watched == m_height;
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            // After the click that gave the focus has placed the cursor.
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ResizeDialog::onWidthChanged() {
    if (m_keepRatio->isChecked() && m_widthBoxActive) {
        // With ratio 1.3333334, typing 800 gives 800 / 1.3333334 = 599.99997, which rounds to 600.
        // The height box then changes without focus, so onHeightChanged does nothing.
        m_height->setText(QString::number(roundHalfUp(boxValue(m_width->text()) / m_resizeRatio)));
    }
}

void ResizeDialog::onHeightChanged() {
    if (m_keepRatio->isChecked() && m_heightBoxActive) {
        m_width->setText(QString::number(roundHalfUp(boxValue(m_height->text()) * m_resizeRatio)));
    }
}

void ResizeDialog::onRatioChanged() {
    if (m_keepRatio->isChecked()) {
        m_resizeRatio = static_cast<float>(boxValue(m_ratio->text()));
        // The width is kept and the height follows. An empty or 0 ratio divides by 0, and
        // roundHalfUp clamps the result to 2147483647; acceptSizes then refuses the 0 ratio.
        m_height->setText(QString::number(roundHalfUp(boxValue(m_width->text()) / m_resizeRatio)));
    }
}

void ResizeDialog::acceptSizes() {
    const double width = boxValue(m_width->text());
    const double height = boxValue(m_height->text());
    // The ratio is checked first, and only while it is kept.
    if (m_keepRatio->isChecked() && !(m_resizeRatio > 0)) {
        m_dialogs.error(this, QString(), QStringLiteral("外观比例必须大于 0。"));
        return;
    }
    if (width < 1 || height < 1) {
        m_dialogs.error(this, QString(), QStringLiteral("宽度和高度必须至少为 1 像素。"));
        return;
    }
    const auto newWidth = static_cast<int>(width);
    const auto newHeight = static_cast<int>(height);
    // 4 bytes per pixel: 16384 × 16384 comes to exactly 2^30 and passes, while 16385 × 16384 is
    // refused.
    if (width * height * 4 > static_cast<double>(kMaxPictureBytes)) {
        m_dialogs.error(this, QString(),
                        QStringLiteral("%1 × %2 像素的图片太大，无法处理。").arg(newWidth).arg(newHeight));
        return;
    }
    // The caller reads this through edit(), and applyEdit takes its scaling path for it.
    m_edit.scaledTo = QSize(newWidth, newHeight);
    accept();
}

}  // namespace pixvane
