#include "floating/float_when_mapped.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace pixvane {

FloatWhenMapped::FloatWhenMapped(QWidget& window)
    : QObject(&window), m_window(window), m_least(window.minimumSize()), m_most(window.maximumSize()) {
    window.setFixedSize(window.size());
    window.windowHandle()->installEventFilter(this);
}

bool FloatWhenMapped::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
        watched->removeEventFilter(this);
        // The exposure paints and hands over the first frame before queued
        // work runs: the desktop has then decided.
        QTimer::singleShot(0, this, &FloatWhenMapped::letResize);
    }
    return false;
}

void FloatWhenMapped::letResize() {
    if (QWindow* handle = m_window.windowHandle()) {
        handle->removeEventFilter(this);
    }
    m_window.setMinimumSize(m_least);
    m_window.setMaximumSize(m_most);
    deleteLater();
}

}  // namespace pixvane
