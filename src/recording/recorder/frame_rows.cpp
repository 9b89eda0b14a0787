/*
 * Packs the changed rectangles of a 32-bit frame into the bottom-up 24-bit screen buffer, and
 * notes per stored row the byte range written. Input is validated first; then, rectangle by
 * rectangle and row by row, pixels are packed and each row's window grows to cover them.
 */
#include "recording/recorder/frame_rows.h"

#include "bridge/picture_image.h"

#include <algorithm>

namespace pixvane {

bool writeChangedRows(const ScreenFrame& frame, std::span<std::uint8_t> out,
                      std::vector<RowWindow>& windows) {
    const int width = frame.size.width();
    const int height = frame.size.height();
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    const QRect screen(QPoint(0, 0), frame.size);
    // These checks keep every source read within bytesPerLine × height and every write within out.
    if (frame.bits == nullptr || frame.size.isEmpty() ||
        out.size() != rowBytes * static_cast<std::size_t>(height) ||
        frame.bytesPerLine < static_cast<std::size_t>(width) * 4 ||
        !std::all_of(frame.changed.begin(), frame.changed.end(),
                     [&screen](const QRect& r) { return screen.contains(r); })) {
        return false;
    }
    // Resets each row's window, so rows no rectangle touches keep the default.
    windows.assign(static_cast<std::size_t>(height), RowWindow{});
    for (const QRect& r : frame.changed) {
        // The window is in bytes. For x = 5 and width 4, first = 15 and end = 27.
        const auto first = static_cast<std::uint32_t>(r.x() * 3);
        const auto end = static_cast<std::uint32_t>((r.x() + r.width()) * 3);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // Rows are stored bottom-up: with height 1080, screen row 0 goes to stored row 1079.
            const auto stored = static_cast<std::size_t>(height - 1 - y);
            packRgb32Row(frame.bits + static_cast<std::size_t>(y) * frame.bytesPerLine +
                             static_cast<std::size_t>(r.x()) * 4,
                         out.data() + stored * rowBytes + first, r.width());
            RowWindow& window = windows[stored];
            // first >= end counts as no window yet. Later rectangles widen the window to their
            // hull: bytes 0..30 and 300..330 give {0, 330}, which includes the untouched gap.
            if (window.first >= window.end) {
                window = {first, end};
            } else {
                window = {std::min(window.first, first), std::max(window.end, end)};
            }
        }
    }
    return true;
}

}  // namespace pixvane
