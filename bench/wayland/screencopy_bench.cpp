// The full-screen capture on a Wayland desktop, as the program takes it,
// beside grim in the same run:
//
// - screencopy: the Wayland screen source's whole screen (every output
//   copied through the wlroots screen-copy protocol, each at its own scale,
//   placed side by side), beside `grim -o NAME` for each output (the times
//   added), as uncompressed PPM to /dev/null: neither PNG encoding, nor a
//   file, nor scaling one output to another's scale is counted on its side.
// - portal: the desktop portal's non-interactive screenshot (on wlroots the
//   portal runs grim into a PNG file, which we then read), beside one
//   `grim` of the whole desktop to a PNG file, which is what the portal
//   hands over.
//
// Run it on a wlroots desktop with its portal, e.g.
//
//   scripts/with-headless-sway build/bench/wayland/screencopy_bench [runs]
//
// Target: screencopy at most 1.2 x grim.

#include "wayland/portal_screenshot.h"
#include "wayland/wayland_screen_source.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool timedCommand(const std::string& command, std::vector<double>& times) {
    const auto start = Clock::now();
    const bool ran = std::system(command.c_str()) == 0;
    times.push_back(millisecondsSince(start));
    return ran;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    pixvane::WaylandScreenSource source;
    if (source.path() != pixvane::WaylandScreenSource::Path::Screencopy) {
        std::fprintf(stderr, "no screencopy on this desktop\n");
        return 1;
    }
    QTemporaryDir dir;
    const std::string grimFile = dir.filePath(QStringLiteral("grim.png")).toStdString();
    // The portal's first answer starts it: not counted.
    if (pixvane::takePortalScreenshot(QDBusConnection::sessionBus(), false).picture.isNull()) {
        std::fprintf(stderr, "no portal screenshot on this desktop\n");
        return 1;
    }
    std::vector<double> ours, grimEach, portal, grimWhole;
    QSize size;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        QImage screen;
        if (source.grab(QRect(QPoint(0, 0), source.screenSize()), screen) != pixvane::GrabStatus::Ok) {
            std::fprintf(stderr, "the screen could not be read\n");
            return 1;
        }
        ours.push_back(millisecondsSince(start));
        size = screen.size();
        std::vector<double> each;
        for (const pixvane::ScreenPart& part : source.monitorParts()) {
            if (!timedCommand("grim -t ppm -o " + part.monitor.toStdString() + " - > /dev/null", each)) {
                std::fprintf(stderr, "grim failed\n");
                return 1;
            }
        }
        double total = 0;
        for (const double t : each) {
            total += t;
        }
        grimEach.push_back(total);

        const auto portalStart = Clock::now();
        if (pixvane::takePortalScreenshot(QDBusConnection::sessionBus(), false).picture.isNull()) {
            std::fprintf(stderr, "the portal gave no picture\n");
            return 1;
        }
        portal.push_back(millisecondsSince(portalStart));
        if (!timedCommand("grim " + grimFile, grimWhole)) {
            std::fprintf(stderr, "grim failed\n");
            return 1;
        }
    }
    std::printf("the whole screen, %dx%d device pixels, median of %d runs each, interleaved\n", size.width(),
                size.height(), runs);
    std::printf("  screencopy (Pixvane)           %7.2f ms\n", median(ours));
    std::printf("  grim, each output, PPM         %7.2f ms\n", median(grimEach));
    std::printf("  screencopy / grim = %.2f (target <= 1.2)\n", median(ours) / median(grimEach));
    std::printf("  portal (Pixvane)               %7.2f ms\n", median(portal));
    std::printf("  grim, whole desktop, PNG file  %7.2f ms\n", median(grimWhole));
    std::printf("  portal / grim = %.2f\n", median(portal) / median(grimWhole));
    return 0;
}
