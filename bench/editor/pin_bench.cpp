// The pinned picture of a 16000 x 16000 capture (or the size given), zoomed
// from fitting its screen to 8 x around the middle, on Qt's offscreen
// platform: the heap each step adds, and the time of one full repaint at
// 8 x beside a memcpy of the window's bytes. See README.md.

#include "editor/pin_window.h"
#include "editor/window_bench_support.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "support/places.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pixvane {
namespace {

// Divides by 1024 × 1024; for example, 1,048,576 bytes gives 1.0.
double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace
}  // namespace pixvane

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace pixvane;
    // The side comes from the first argument and is clamped to at least 1, since atoi gives 0 for
    // text that is not a number; the default is 16000.
    const int side = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16000;
    NoDialogs dialogs;
    ToolkitClipboard clipboard;
    QTemporaryDir folder;
    const ProgramPlaces places = placesBeside(folder.path());
    // Only printed, beside the sizes.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();

    // A 16000 x 16000 RGB32 picture is 16000 × 16000 × 4 = 1,024,000,000 bytes, about 977 MB.
    QImage picture(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < side; ++x) {
            row[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
    }
    // The heap is sampled before pinning, after the first show and repaint, and after zooming, so
    // each difference belongs to one step.
    const std::size_t start = heapInUse();
    auto* pin = new PinWindow(picture, dialogs, clipboard, places);
    pin->showAt(QPoint(0, 0));
    QCoreApplication::processEvents();
    pin->repaint();
    const std::size_t shown = heapInUse();
    // Read before any wheel event, so it is the scale that fits the screen.
    const double fitted = pin->zoom();
    const QPoint middle(pin->width() / 2, pin->height() / 2);
    // Sends one upward wheel notch (120) at the window's middle per pass and stops at the first
    // zoom at or above 8, so the final zoom can exceed 8.
    while (pin->zoom() < 8) {
        QWheelEvent wheel(QPointF(middle), pin->mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pin, &wheel);
    }
    pin->repaint();
    const std::size_t zoomed = heapInUse();

    std::vector<double> paints;
    std::vector<double> copies;
    // Sized from the window after zooming, at 4 bytes per pixel, so the memcpy moves as many bytes
    // as one repaint covers.
    const std::size_t windowBytes = std::size_t(pin->width()) * pin->height() * 4;
    std::vector<char> from(windowBytes, 1);
    std::vector<char> to(windowBytes);
    // Paint and copy alternate over 11 rounds; the median takes index 5 of the sorted 11.
    for (int i = 0; i < 11; ++i) {
        auto begin = BenchClock::now();
        pin->repaint();
        paints.push_back(millisecondsSince(begin));
        begin = BenchClock::now();
        std::memcpy(to.data(), from.data(), windowBytes);
        copies.push_back(millisecondsSince(begin));
    }

    std::printf("%d x %d picture (%.0f MB), offscreen screen %d x %d\n", side, side,
                megabytes(picture.sizeInBytes()), screen.width(), screen.height());
    std::printf("  pinned, fitted at %.3f x: window %d x %d, heap +%.1f MB\n", fitted, pin->width(),
                pin->height(), megabytes(shown - start));
    // The guard gives 0 when the heap shrank, instead of letting the unsigned difference wrap. The
    // whole at 8 x makes 64 pixels of each one: 16000 × 16000 × 64 × 4 bytes is 62,500 MB.
    std::printf("  zoomed to 8 x: window %d x %d, heap +%.1f MB since pinning (the whole at 8 x: %.0f MB)\n",
                pin->width(), pin->height(), megabytes(zoomed > shown ? zoomed - shown : 0),
                megabytes(std::size_t(side) * side * 64 * 4));
    std::printf("  a full repaint at 8 x: median %.2f ms, beside a memcpy of the window's bytes %.2f ms\n",
                median(paints), median(copies));
    // The window is deleted while the QApplication is still alive.
    delete pin;
    return 0;
}
