#pragma once

#include <QIcon>

#include <array>
#include <cstddef>
#include <functional>
#include <variant>

class QAction;
class QToolBar;

namespace pixvane {

// One position of a toolbar made from a table. `Icon` is what the caller's
// icon function draws; `Command`, what a click asks for, for a caller that
// keeps that in the table too.
template <typename Icon, typename Command = std::monostate>
struct ToolbarEntry {
    const char* caption = nullptr;  // nullptr: a separator
    const char* tooltip = nullptr;
    Icon icon{};
    Command command{};
};

// The look every table-made toolbar shares: 16 x 15 icons with their captions
// under them, fixed where the window puts it.
void prepareToolbar(QToolBar& toolbar);
// Appends one position: a separator without a caption, otherwise an action
// named toolbar<position> whose click calls `onClick` with the position.
QAction* addToolbarPosition(QToolBar& toolbar, int position, const char* caption, const char* tooltip,
                            const QIcon& icon, const std::function<void(int)>& onClick);

// Fills `toolbar` with `entries` in order and returns the actions by
// position, separators included.
template <typename Icon, typename Command, std::size_t N>
std::array<QAction*, N> fillToolbar(QToolBar& toolbar,
                                    const std::array<ToolbarEntry<Icon, Command>, N>& entries,
                                    QIcon (*iconFor)(Icon),
                                    const std::function<void(int position)>& onClick) {
    prepareToolbar(toolbar);
    std::array<QAction*, N> actions{};
    for (std::size_t position = 0; position < N; ++position) {
        const ToolbarEntry<Icon, Command>& entry = entries[position];
        actions[position] =
            addToolbarPosition(toolbar, static_cast<int>(position), entry.caption, entry.tooltip,
                               entry.caption != nullptr ? iconFor(entry.icon) : QIcon(), onClick);
    }
    return actions;
}

}  // namespace pixvane
