/*
 * Builds the floating information panel from labels, a close button and a progress bar at fixed
 * pixel positions, and lets the user drag it by its title. The constructor connects the close
 * button to closeClicked and makes the panel the title's event filter. Until setTotal gives the
 * recording's length the bar runs from 0 to 1, and setCurrent clamps to whatever maximum is set.
 * Dragging keeps the offset taken at the press and clamps each move to the parent window.
 */
#include "player/info_panel.h"

#include "player/clock_text.h"
#include "player/close_button.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>

#include <algorithm>

namespace pixvane {

namespace {

// The author credit that follows the product name in the panel's title.
const QString kTitle = QStringLiteral("Pixvane 开发组");

// Whole seconds as the panel's clock text, through clockText.
QString clock(std::int32_t seconds) { return QString::fromStdString(clockText(seconds)); }

}  // namespace

InfoPanel::InfoPanel(QWidget* window) : QFrame(window) {
    setObjectName(QStringLiteral("图片框1"));
    setFrameShape(QFrame::Box);
    // The panel paints its own background, so the picture under it does not show through.
    setAutoFillBackground(true);
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);
    // Fixed size and a starting place; placeInCorner moves it afterwards.
    setGeometry(96, 8, 221, 79);

    const auto label = [this](const char* name, const QString& text, QRect geometry) {
        auto* made = new QLabel(text, this);
        made->setObjectName(QString::fromUtf8(name));
        made->setGeometry(geometry);
        return made;
    };
    m_title = label("标签6", kTitle, {0, 0, 151, 21});
    m_title->setContentsMargins(4, 0, 0, 0);
    m_title->setAutoFillBackground(true);
    // The title takes the palette's highlight colours, so it looks like a selected bar in whatever
    // style is in use.
    QPalette titleColours = m_title->palette();
    titleColours.setColor(QPalette::Window, titleColours.color(QPalette::Highlight));
    titleColours.setColor(QPalette::WindowText, titleColours.color(QPalette::HighlightedText));
    m_title->setPalette(titleColours);
    m_title->setCursor(Qt::SizeAllCursor);
    // Mouse events on the title reach eventFilter below, which does the dragging.
    m_title->installEventFilter(this);
    m_file = label("标签1", QStringLiteral("文件名："), {16, 22, 190, 18});
    m_total = label("标签2", QStringLiteral("总时间：00:00"), {16, 40, 86, 16});
    // Not kept: its text never changes.
    label("标签10", QStringLiteral("当前时间："), {111, 40, 57, 16});
    m_current = label("标签4", QStringLiteral("00:00"), {170, 40, 40, 16});

    auto* close = new CloseButton(this);
    close->setObjectName(QStringLiteral("图形按钮1"));
    close->setGeometry(184, 0, 18, 18);
    connect(close, &CloseButton::clicked, this, &InfoPanel::closeClicked);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("进度条1"));
    m_progress->setGeometry(13, 56, 195, 14);
    m_progress->setTextVisible(false);
    // From 0 to 1, not 0 to 0, until setTotal sets the real range, so the bar does not show as
    // busy.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
}

void InfoPanel::setFileName(const QString& shownName) {
    m_file->setText(QStringLiteral("文件名：") + shownName);
}

void InfoPanel::setTotal(std::int32_t seconds) {
    m_total->setText(QStringLiteral("总时间：") + clock(seconds));
    // A range of 0 to 0 would turn the bar into a busy indicator.
    m_progress->setRange(0, std::max(seconds, 1));
    m_progress->setValue(0);
}

void InfoPanel::setCurrent(std::int32_t seconds) {
    // Clamped because QProgressBar ignores a value outside its range; a time past the stated total
    // leaves the bar full.
    m_progress->setValue(std::min(seconds, m_progress->maximum()));
    m_current->setText(clock(seconds));
}

void InfoPanel::placeInCorner() {
    const QWidget* window = parentWidget();
    // 20 pixels in from the window's right edge and 40 up from its bottom.
    move(window->width() - width() - 20, window->height() - height() - 40);
}

bool InfoPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_title) {
        return QFrame::eventFilter(watched, event);
    }
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // Non-mouse events on the title pass on untouched.
    if (mouse == nullptr) {
        return false;
    }
    const QWidget* window = parentWidget();
    // From the global position, not the title-relative one, because the title moves with the panel
    // while it is dragged.
    const QPoint at = window->mapFromGlobal(mouse->globalPosition().toPoint());
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                // Example: a press at window point (150, 30) with the panel at (96, 8) keeps the
                // offset (54, 22).
                m_dragOffset = at - pos();
                return true;
            }
            return false;
        case QEvent::MouseMove:
            if (m_dragging && (mouse->buttons() & Qt::LeftButton)) {
                // The panel follows the mouse but stays inside the window.
                const QPoint wanted = at - m_dragOffset;
                // std::max(0, …) keeps the clamp range valid when the window is smaller than the
                // panel, which then sits at 0.
                move(std::clamp(wanted.x(), 0, std::max(0, window->width() - width())),
                     std::clamp(wanted.y(), 0, std::max(0, window->height() - height())));
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            // A release without a press that began on the title is not consumed.
            if (mouse->button() == Qt::LeftButton && m_dragging) {
                m_dragging = false;
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace pixvane
