#pragma once

#include <QImage>
#include <QRect>

#include <optional>
#include <string>
#include <vector>

namespace pixvane {

// One output of a Wayland desktop as the compositor copied it.
struct OutputPicture {
    std::string name;  // as the compositor calls it ("HEADLESS-1", "DP-2")
    QRect logical;     // where it is in the desktop's layout, in logical pixels
    QSize pixels;      // its size in device pixels
    int scale = 1;
    QImage picture;  // every device pixel, Format_RGB32
};

// Copies every output through the wlroots screen-copy protocol, without
// the pointer, straight from the compositor into shared memory: no file in
// between. None when the display cannot be reached, does not offer the
// protocol, or a copy fails.
std::optional<std::vector<OutputPicture>> captureOutputsWithScreencopy(const char* display = nullptr);
// The same outputs described without copying them (null pictures): cheap
// enough to ask whenever the layout may have changed.
std::optional<std::vector<OutputPicture>> describeScreencopyOutputs(const char* display = nullptr);

}  // namespace pixvane
