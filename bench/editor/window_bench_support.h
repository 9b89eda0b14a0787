#pragma once

// What the benchmarks of the editor's windows share: dialogs that answer
// at once, wall-clock timing and the heap in use.

#include "platform/dialogs.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace pixvane {

// Every question answered yes, every other dialog cancelled: nothing waits
// for a user while measuring.
class NoDialogs : public Dialogs {
  public:
    std::optional<FileChoice> openFile(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
    std::optional<FileChoice> saveFile(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> browseFolder(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    void information(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    std::optional<QString> askText(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QColor> chooseColour(QWidget*, const QColor&) override { return std::nullopt; }
};

using BenchClock = std::chrono::steady_clock;

inline double millisecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Bytes malloc has handed out and not had back, mapped blocks included.
inline std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace pixvane
