#include "widgets/picture_viewer.h"

#include "widgets/drawing_board.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace pixvane {

QPoint centreBoard(QSize viewport, QSize board) {
    // Halves toward zero: a board one pixel wider than the viewport is not moved.
    return {(viewport.width() - board.width()) / 2, (viewport.height() - board.height()) / 2};
}

PictureViewer::PictureViewer(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("图片框1"));
    setAutoFillBackground(!m_options.background);
    m_board = new DrawingBoard(this);
    m_board->setObjectName(QStringLiteral("画板1"));
    m_board->setDevicePixels(true);
    m_board->setPixelSize(kEmptyBoardSize);
    // The board covers the viewport wherever there is a picture to scroll.
    m_board->installEventFilter(this);
    m_horizontalBar = makeBar(Qt::Horizontal, QStringLiteral("横向滚动条1"));
    m_verticalBar = makeBar(Qt::Vertical, QStringLiteral("纵向滚动条1"));
}

QScrollBar* PictureViewer::makeBar(Qt::Orientation side, const QString& name) {
    auto* bar = new QScrollBar(side, parentWidget());
    bar->setObjectName(name);
    bar->resize(kBarThickness, kBarThickness);
    if (m_options.scrollStep > 0) {
        bar->setSingleStep(m_options.scrollStep);
    }
    connect(bar, &QScrollBar::valueChanged, this, [this, side](int position) {
        // Only a board larger than the viewport on that side moves.
        if (side == Qt::Horizontal && m_board->width() > width()) {
            m_board->move(-position, m_board->y());
        } else if (side == Qt::Vertical && m_board->height() > height()) {
            m_board->move(m_board->x(), -position);
        }
    });
    return bar;
}

void PictureViewer::setArea(const QRect& area) {
    const int viewportWidth = std::max(area.width() - kBarThickness, 0);
    const int viewportHeight = std::max(area.height() - kBarThickness, 0);
    setGeometry(area.x(), area.y(), viewportWidth, viewportHeight);
    m_horizontalBar->setGeometry(area.x(), area.y() + area.height() - kBarThickness, viewportWidth,
                                 kBarThickness);
    m_verticalBar->setGeometry(area.x() + area.width() - kBarThickness, area.y(), kBarThickness,
                               viewportHeight);
}

void PictureViewer::placeBoard() {
    const QPoint position =
        m_options.placement == Placement::Centred ? centreBoard(size(), m_board->size()) : QPoint(0, 0);
    m_board->move(position);
    // The positions follow the maxima; the scroll handlers then see a board
    // that is already where the position puts it.
    const QSignalBlocker blockHorizontal(m_horizontalBar);
    const QSignalBlocker blockVertical(m_verticalBar);
    updateScrollRanges();
    m_horizontalBar->setValue(-position.x());
    m_verticalBar->setValue(-position.y());
}

void PictureViewer::updateScrollRanges() {
    // The last column and row stand 3 pixels inside the viewport's edges.
    m_horizontalMaximum = m_board->width() - width() + 3;
    m_verticalMaximum = m_board->height() - height() + 3;
    showRange(*m_horizontalBar, m_horizontalMaximum);
    showRange(*m_verticalBar, m_verticalMaximum);
}

void PictureViewer::showRange(QScrollBar& bar, int maximum) const {
    // A bar cannot show a maximum below its minimum; either way a picture
    // that fits has nothing to scroll.
    if (m_options.placement == Placement::TopLeft) {
        bar.setRange(0, std::max(maximum, 0));
    } else {
        bar.setRange(std::min(0, maximum), maximum);
    }
}

void PictureViewer::resetScrollPositions() {
    m_horizontalBar->setValue(0);
    m_verticalBar->setValue(0);
}

void PictureViewer::showPicture(const QImage& picture) {
    m_board->move(0, 0);
    m_board->setContent(picture);
}

void PictureViewer::clear() {
    m_board->move(0, 0);
    m_board->setPixelSize(kEmptyBoardSize);
    m_board->clear();
}

bool PictureViewer::holdsPicture() const { return pixvane::holdsPicture(*m_board); }

void PictureViewer::setVisible(bool visible) {
    QWidget::setVisible(visible);
    m_horizontalBar->setVisible(visible);
    m_verticalBar->setVisible(visible);
}

void PictureViewer::paintEvent(QPaintEvent* event) {
    if (!m_options.background) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    m_options.background(painter, rect());
}

// Where the picture leaves the viewport uncovered.
void PictureViewer::wheelEvent(QWheelEvent* event) {
    if (scrollByWheel(*event)) {
        event->accept();
    } else {
        QWidget::wheelEvent(event);
    }
}

bool PictureViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_board && event->type() == QEvent::Wheel) {
        return scrollByWheel(*static_cast<QWheelEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

bool PictureViewer::scrollByWheel(const QWheelEvent& wheel) {
    if (m_options.scrollStep <= 0) {
        return false;
    }
    // One notch is 120; touchpads send less at a time. Shift turns the wheel sideways.
    const QPoint angle = wheel.angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    const bool sideways = wheel.modifiers().testFlag(Qt::ShiftModifier) || angle.y() == 0;
    QScrollBar* bar = sideways ? m_horizontalBar : m_verticalBar;
    bar->setValue(bar->value() - delta * m_options.scrollStep / 120);
    return true;
}

}  // namespace pixvane
