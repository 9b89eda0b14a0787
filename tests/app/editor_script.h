/*
 * Waits on a 10 ms timer for an EditorWindow to become the visible active modal widget, then runs
 * the caller's marking on it once, records that it opened, and finishes it; solidBox builds a
 * green filled-box mark for such a caller.
 */
#pragma once

#include "editor/core/marks.h"
#include "editor/editor_window.h"

#include <QApplication>
#include <QRect>
#include <QTimer>

#include <functional>

namespace pixvane {

// Marks the picture with `mark` as soon as the editor opens (modally), then
// presses "完成".
class EditorScript {
  public:
    explicit EditorScript(const std::function<void(EditorWindow&)>& mark) {
        QObject::connect(&m_poll, &QTimer::timeout, [this, mark] {
            auto* editor = qobject_cast<EditorWindow*>(QApplication::activeModalWidget());
            if (editor == nullptr || !editor->isVisible()) {
                return;
            }
            // Stopped first, so no later tick acts on the same editor again.
            m_poll.stop();
            opened = true;
            mark(*editor);
            editor->finish();
        });
        m_poll.start(10);
    }
    bool opened = false;

  private:
    QTimer m_poll;
};

inline Mark solidBox(QRect box) {
    Mark mark;
    mark.kind = MarkKind::SolidBox;
    mark.box = box;
    mark.colour = QColor(0, 200, 0);
    return mark;
}

}  // namespace pixvane
