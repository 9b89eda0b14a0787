#pragma once

#include "app/commands.h"
#include "settings/config/hotkey_table.h"

#include <QObject>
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

    // Registers the hotkeys of kHotkeys in their order. A key another
    // program holds keeps identifier 0 and never fires.
    void registerAll();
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
    std::deque<Command> m_pending;
    QTimer m_retry;
    bool m_registered = false;
};

}  // namespace pixvane
