#pragma once

#include "app/commands.h"
#include "settings/config/hotkey_table.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>

namespace pixvane {

class HotkeySource;

// Owns the four global hotkeys: registers them, turns a press into its
// command, and gives them back once on the way out. A press that comes while
// a capture is still waiting runs when that capture is done.
class HotkeyDispatcher : public QObject {
    Q_OBJECT
  public:
    using Runner = std::function<void(Command)>;
    using BusyTest = std::function<bool()>;

    HotkeyDispatcher(HotkeySource& source, Runner run, BusyTest busy, QObject* parent = nullptr);

    // Registers `keys` (one per operation of kHotkeys, in that order). A key
    // another program holds keeps identifier 0 and never fires.
    void registerAll(const std::array<HotkeyChoice, kHotkeys.size()>& keys);
    // Moves `action` to `choice` at once. When another operation of ours or
    // another program holds the key, the previous key stays registered and
    // the reason is returned; an empty text means the new key works.
    QString rebind(HotkeyAction action, const HotkeyChoice& choice);
    // The key each operation has (or asked for, when registering failed).
    const HotkeyChoice& key(HotkeyAction action) const { return m_keys[static_cast<std::size_t>(action)]; }
    // Releases them in the same order; a second call does nothing.
    void releaseAll();

    // What the registration returned for `action`; 0 when it failed.
    int identifier(HotkeyAction action) const { return m_identifiers[static_cast<std::size_t>(action)]; }

  private:
    void onPressed(int identifier);
    void runPending();

    HotkeySource& m_source;
    Runner m_run;
    BusyTest m_busy;
    // g_hotkeyFullScreen, g_hotkeyWindow, g_hotkeyRegion, g_hotkeyStopRecording
    std::array<int, kHotkeys.size()> m_identifiers{};
    std::array<HotkeyChoice, kHotkeys.size()> m_keys{};
    std::deque<Command> m_pending;
    QTimer m_retry;
    bool m_registered = false;
};

}  // namespace pixvane
