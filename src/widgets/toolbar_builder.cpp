/*
 * Gives table-made toolbars a shared look and appends one action or separator for each table
 * position.
 */
#include "widgets/toolbar_builder.h"

#include <QAction>
#include <QToolBar>

namespace pixvane {

void prepareToolbar(QToolBar& toolbar) {
    toolbar.setMovable(false);
    toolbar.setFloatable(false);
    toolbar.setIconSize(QSize(16, 15));
    toolbar.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

QAction* addToolbarPosition(QToolBar& toolbar, int position, const char* caption, const char* tooltip,
                            const QIcon& icon, const std::function<void(int)>& onClick) {
    if (caption == nullptr) {
        return toolbar.addSeparator();
    }
    QAction* action = toolbar.addAction(icon, QString::fromUtf8(caption));
    action->setToolTip(QString::fromUtf8(tooltip));
    // The name carries the position, so each action can be found by it.
    action->setObjectName(QStringLiteral("toolbar%1").arg(position));
    // The lambda keeps its own copies of onClick and position; with the toolbar as the context
    // object, the connection ends when the toolbar is destroyed.
    QObject::connect(action, &QAction::triggered, &toolbar, [onClick, position] { onClick(position); });
    return action;
}

}  // namespace pixvane
