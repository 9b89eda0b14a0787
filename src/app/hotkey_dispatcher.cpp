/*
 * Registers the global hotkeys through HotkeySource and keeps each operation's identifier and key
 * in arrays indexed by its position in kHotkeys. A press is matched to its identifier, turned into
 * a Command and queued. runPending runs queued commands in order while the busy test is false, and
 * otherwise retries every 20 ms. rebind and key() index the arrays by the action's value, so
 * kHotkeys must list the actions in enum order to match registerAll. After releaseAll, presses are
 * ignored.
 */
#include "app/hotkey_dispatcher.h"

#include "platform/hotkey_source.h"
#include "settings/config/hotkey_settings.h"

namespace pixvane {

namespace {
Qt::KeyboardModifiers modifiersOf(const HotkeyChoice& choice) {
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, choice.shift);
    modifiers.setFlag(Qt::ControlModifier, choice.control);
    modifiers.setFlag(Qt::AltModifier, choice.alt);
    return modifiers;
}

QString keyName(const HotkeyChoice& key) { return QString::fromStdString(hotkeyText(key)); }

// Each operation's name for the user, and the one the desktop's shortcut
// settings remember its key by.
struct OperationNames {
    const char16_t* shown;
    const char16_t* stable;
};

OperationNames namesOf(HotkeyAction action) {
    switch (action) {
        case HotkeyAction::FullScreen:
            return {u"全屏截图", u"capture-full-screen"};
        case HotkeyAction::Window:
            return {u"窗口截图", u"capture-window"};
        case HotkeyAction::Region:
            return {u"选区截图", u"capture-region"};
        case HotkeyAction::StopRecording:
            return {u"终止录象", u"stop-recording"};
    }
    return {u"", u""};
}

QString operationName(HotkeyAction action) { return QString::fromUtf16(namesOf(action).shown); }

int registerKey(HotkeySource& source, HotkeyAction action, const HotkeyChoice& key) {
    // Function-key numbers start at 1, so functionKey 5 gives Qt::Key_F5. The stable name is what
    // the desktop's settings store, and the shown name is for the user.
    return source.registerNamedHotkey(QString::fromUtf16(namesOf(action).stable), operationName(action),
                                      static_cast<Qt::Key>(Qt::Key_F1 + key.functionKey - 1),
                                      modifiersOf(key));
}

}  // namespace

HotkeyDispatcher::HotkeyDispatcher(HotkeySource& source, Runner run, BusyTest busy, QObject* parent)
    : QObject(parent), m_source(source), m_run(std::move(run)), m_busy(std::move(busy)) {
    m_retry.setInterval(20);
    connect(&m_retry, &QTimer::timeout, this, &HotkeyDispatcher::runPending);
    connect(&m_source, &HotkeySource::pressed, this, &HotkeyDispatcher::onPressed);
}

void HotkeyDispatcher::registerAll(const std::array<HotkeyChoice, kHotkeys.size()>& keys) {
    m_keys = keys;
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        m_identifiers[i] = registerKey(m_source, kHotkeys[i].action, m_keys[i]);
    }
    m_registered = true;
}

QString HotkeyDispatcher::rebind(HotkeyAction action, const HotkeyChoice& choice) {
    const auto index = static_cast<std::size_t>(action);
    // The same key, already working, needs nothing. A key whose registration failed (identifier 0)
    // is tried again.
    if (m_keys[index] == choice && m_identifiers[index] != 0) {
        return {};
    }
    for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
        // A key already held by another of our operations is refused before the system is asked.
        if (i != index && m_keys[i] == choice) {
            return QStringLiteral("%1 已用于%2").arg(keyName(choice), operationName(kHotkeys[i].action));
        }
    }
    // The new key first: when it cannot be had, the old one is still there.
    const int identifier = registerKey(m_source, action, choice);
    if (identifier == 0) {
        return QStringLiteral("%1 已被其他程序占用").arg(keyName(choice));
    }
    // The old identifier is released only after the new key is held, and it may be 0 if it had
    // never registered.
    m_source.releaseHotkey(m_identifiers[index]);
    m_identifiers[index] = identifier;
    m_keys[index] = choice;
    return {};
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
    // 0 marks a failed registration, so it never matches an operation. Presses after releaseAll
    // are dropped.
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
        // The front command stays queued while busy, so presses still run in the order they came.
        if (m_busy()) {
            m_retry.start();
            return;
        }
        const Command next = m_pending.front();
        m_pending.pop_front();
        m_run(next);
    }
    // Once the queue is drained, the timer stops.
    m_retry.stop();
}

}  // namespace pixvane
