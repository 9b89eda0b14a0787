/*
 * Builds the fixed-size about dialog from two labels that show pictures drawn in artwork: the name
 * strip on the left and the yellow notes, which name the hotkeys passed in. The dialog filters the
 * notes label's events itself, so a left button press there closes it at once. showAboutWindow
 * runs it modally as a stack object.
 */
#include "app/about_window.h"

#include "app/artwork.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace pixvane {

AboutWindow::AboutWindow(const AboutKeys& keys, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于"));
    setObjectName(QStringLiteral("AboutWindow"));
    // Qt's geometry is the client area, so this is the designed 295-pixel-high client.
    setFixedSize(305, 295);
    // Drawn for the screen's scale, not stretched to it.
    const qreal scale = devicePixelRatioF();

    m_nameStrip = new QLabel(this);
    m_nameStrip->setObjectName(QStringLiteral("标签1"));
    // The strip spans x 0 to 80 and the notes start at 79, so the two overlap by one pixel.
    m_nameStrip->setGeometry(0, 0, 80, 295);
    m_nameStrip->setPixmap(QPixmap::fromImage(aboutNameStrip(scale)));
    m_nameStrip->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("图片框1"));
    m_notes->setGeometry(79, 0, 226, 295);
    m_notes->setAutoFillBackground(true);
    QPalette palette = m_notes->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 200));
    m_notes->setPalette(palette);
    m_notes->setPixmap(QPixmap::fromImage(aboutNotes(keys, scale)));
    m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without this, eventFilter never sees the notes' presses.
    m_notes->installEventFilter(this);
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_notes && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        close();
        // The press is consumed here rather than passed on to the label.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void showAboutWindow(const AboutKeys& keys) {
    AboutWindow window(keys);
    window.exec();
}

}  // namespace pixvane
