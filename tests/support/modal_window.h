#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace pixvane {

// Runs `check` on the next modal window of type `Window` that opens, then
// closes it: for a test that opens a dialog with exec().
template <typename Window>
void whenModalOpens(QObject* owner, std::function<void(Window&)> check) {
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, [poll, check = std::move(check)] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (window == nullptr || !window->isVisible()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        check(*window);
        window->close();
    });
    poll->start(20);
}

}  // namespace pixvane
