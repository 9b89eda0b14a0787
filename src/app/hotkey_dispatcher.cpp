#include "app/hotkey_dispatcher.h"

#include "platform/hotkey_source.h"

namespace pixvane {

namespace {
Qt::KeyboardModifiers modifiersOf(const HotkeyChoice& choice) {
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, choice.shift);
    modifiers.setFlag(Qt::ControlModifier, choice.control);
    modifiers.setFlag(Qt::AltModifier, choice.alt);
    return modifiers;
}
}  // namespace

HotkeyDispatcher::HotkeyDispatcher(HotkeySource& source, Runner run, BusyTest busy, QObject* parent)
    : QObject(parent), m_source(source), m_run(std::move(run)), m_busy(std::move(busy)) {
    m_retry.setInterval(20);
    connect(&m_retry, &QTimer::timeout, this, &HotkeyDispatcher::runPending);
    connect(&m_source, &HotkeySource::pressed, this, &HotkeyDispatcher::onPressed);
}

void HotkeyDispatcher::registerAll() {
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        const HotkeyChoice& key = kHotkeys[i].defaultKey;
        const auto qtKey = static_cast<Qt::Key>(Qt::Key_F1 + key.functionKey - 1);
        m_identifiers[i] = m_source.registerHotkey(qtKey, modifiersOf(key));
    }
    m_registered = true;
}

void HotkeyDispatcher::releaseAll() {
    if (!m_registered) {
        return;
    }
    m_registered = false;
    for (int& identifier : m_identifiers) {
        m_source.releaseHotkey(identifier);
        identifier = 0;
    }
    m_pending.clear();
}

void HotkeyDispatcher::onPressed(int identifier) {
    if (identifier == 0 || !m_registered) {
        return;
    }
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        if (m_identifiers[i] == identifier) {
            m_pending.push_back(commandForHotkey(kHotkeys[i].action));
            runPending();
            return;
        }
    }
}

void HotkeyDispatcher::runPending() {
    // A capture waits inside an event loop, where the next press can arrive;
    // it runs once that capture has finished.
    while (!m_pending.empty()) {
        if (m_busy()) {
            m_retry.start();
            return;
        }
        const Command next = m_pending.front();
        m_pending.pop_front();
        m_run(next);
    }
    m_retry.stop();
}

}  // namespace pixvane
