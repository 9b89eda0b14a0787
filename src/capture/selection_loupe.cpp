/*
 * Draws a magnifier and its readouts over the frozen screen, in a child widget that covers its
 * parent and lets the mouse pass through. follow() does the sampling: it copies the pixels around
 * the pointer, enlarges them without smoothing, sets the colour and size texts, and asks for a
 * repaint. paintEvent() then places the box with magnifierRect() and draws it. Until follow() has
 * run once, nothing is drawn.
 */
#include "capture/selection_loupe.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace pixvane {

namespace {

constexpr int kMagnified = SelectionLoupe::kSide * SelectionLoupe::kZoom;  // 120
constexpr int kTextHeight = 18;
constexpr int kGap = 24;  // between the pointer and what follows it

}  // namespace

// Mouse events go to the widget beneath. With no system background, the frozen screen stays
// visible wherever nothing is painted. The geometry is copied from the parent only here.
SelectionLoupe::SelectionLoupe(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SelectionLoupe"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent != nullptr) {
        setGeometry(parent->rect());
    }
}

void SelectionLoupe::follow(const QImage& screen, QPoint pointer, qreal ratio,
                            std::optional<QSize> pictureSize) {
    // Screen pixels become interface pixels, truncated: with ratio 2, pointer (301, 200) becomes
    // (150, 100).
    m_pointer = QPoint(static_cast<int>(pointer.x() / ratio), static_cast<int>(pointer.y() / ratio));
    // Pixels off the screen show black.
    QImage around(kSide, kSide, QImage::Format_RGB32);
    around.fill(Qt::black);
    // The square is centred on the pointer and clipped to the picture. At pointer (3, 3) the
    // source starts at (-4, -4), and only its (0, 0, 11, 11) part exists. That part is drawn 4
    // pixels in, leaving black above and to the left.
    const QRect source(pointer.x() - kSide / 2, pointer.y() - kSide / 2, kSide, kSide);
    const QRect onScreen = source.intersected(screen.rect());
    {
        QPainter p(&around);
        p.drawImage(onScreen.topLeft() - source.topLeft(), screen, onScreen);
    }
    // Nearest-pixel scaling keeps each screen pixel a sharp 8 x 8 block.
    m_zoomed = around.scaled(kMagnified, kMagnified, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Index 7 of 15 is the pointer's own pixel; red 255, green 128, blue 0 reads as #FF8000.
    const QRgb centre = around.pixel(kSide / 2, kSide / 2);
    m_colourText = QStringLiteral("#%1%2%3")
                       .arg(qRed(centre), 2, 16, QLatin1Char('0'))
                       .arg(qGreen(centre), 2, 16, QLatin1Char('0'))
                       .arg(qBlue(centre), 2, 16, QLatin1Char('0'))
                       .toUpper();
    m_sizeText = pictureSize ? QStringLiteral("%1 × %2").arg(pictureSize->width()).arg(pictureSize->height())
                             : QString();
    update();
}

QRect SelectionLoupe::magnifierRect() const {
    // Right of and below the pointer, or on the other side where its monitor
    // ends: with several monitors, parts of the screen may be seen by none.
    QRect area = rect();
    if (const QScreen* monitor = QGuiApplication::screenAt(mapToGlobal(m_pointer))) {
        const QRect onMonitor(mapFromGlobal(monitor->geometry().topLeft()), monitor->geometry().size());
        // An empty intersection keeps the whole widget, so the box is never squeezed into nothing.
        area = area.intersected(onMonitor).isEmpty() ? area : area.intersected(onMonitor);
    }
    const QSize box(kMagnified, kMagnified + kTextHeight);
    int x = m_pointer.x() + kGap;
    int y = m_pointer.y() + kGap;
    // The box is 120 x 138 with its text strip. With the area ending at x 1919 and the pointer at
    // 1850, 1874 + 120 passes 1920, so the box moves left of the pointer to 1706.
    if (x + box.width() > area.right() + 1) {
        x = m_pointer.x() - kGap - box.width();
    }
    if (y + box.height() > area.bottom() + 1) {
        y = m_pointer.y() - kGap - box.height();
    }
    // The max keeps the upper bound at or above the lower one when the area is narrower than the
    // box, which std::clamp requires.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - box.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - box.height()));
    return {QPoint(x, y), box};
}

void SelectionLoupe::paintEvent(QPaintEvent*) {
    if (m_zoomed.isNull()) {
        return;
    }
    QPainter p(this);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    const QRect box = magnifierRect();
    p.drawImage(box.topLeft(), m_zoomed);
    // The centre pixel, outlined in black and white so it shows on any colour.
    const QRect centre(box.left() + (kSide / 2) * kZoom, box.top() + (kSide / 2) * kZoom, kZoom, kZoom);
    p.setPen(Qt::black);
    p.drawRect(centre.adjusted(-1, -1, 0, 0));
    p.setPen(Qt::white);
    p.drawRect(centre.adjusted(0, 0, -1, -1));
    const QRect label(box.left(), box.top() + kMagnified, kMagnified, kTextHeight);
    p.fillRect(label, QColor(30, 30, 30));
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, m_colourText);
    p.setPen(QColor(60, 60, 60));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (!m_sizeText.isEmpty()) {
        const QRect text = p.fontMetrics().boundingRect(m_sizeText).adjusted(-4, -2, 4, 2);
        QRect at(QPoint(box.left(), box.top() - text.height() - 2), text.size());
        // The size label sits above the box unless that leaves the widget; then it goes under the
        // box and its colour strip.
        if (at.top() < 0) {
            at.moveTop(box.bottom() + 2);
        }
        p.fillRect(at, QColor(30, 30, 30));
        p.setPen(Qt::white);
        p.drawText(at, Qt::AlignCenter, m_sizeText);
    }
}

}  // namespace pixvane
