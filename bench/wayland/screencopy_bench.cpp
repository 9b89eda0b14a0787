// The full-screen capture on a Wayland desktop: every output copied through
// the wlroots screen-copy protocol, beside grim taking the same outputs in
// the same run, each at its own scale (`grim -o NAME`, one run per output,
// the times added), as uncompressed PPM written to /dev/null, so that
// neither PNG encoding, nor a file, nor scaling one output to another's
// scale is counted on its side. Run it on a wlroots desktop, e.g.
//
//   scripts/with-headless-sway build/bench/wayland/screencopy_bench [runs]
//
// Target: screencopy at most 1.2 x grim.

#include "wayland/wlr_screencopy.h"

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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<double> ours;
    std::vector<double> theirs;
    long pixels = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const auto outputs = pixvane::captureOutputsWithScreencopy();
        ours.push_back(millisecondsSince(start));
        if (!outputs) {
            std::fprintf(stderr, "no screencopy on this desktop\n");
            return 1;
        }
        pixels = 0;
        for (const pixvane::OutputPicture& output : *outputs) {
            pixels += static_cast<long>(output.picture.width()) * output.picture.height();
        }
        double grimTotal = 0;
        for (const pixvane::OutputPicture& output : *outputs) {
            const std::string grim = "grim -t ppm -o " + output.name + " - > /dev/null";
            const auto grimStart = Clock::now();
            if (std::system(grim.c_str()) != 0) {
                std::fprintf(stderr, "grim failed\n");
                return 1;
            }
            grimTotal += millisecondsSince(grimStart);
        }
        theirs.push_back(grimTotal);
    }
    std::printf("every output, %ld device pixels, median of %d runs each, interleaved\n", pixels, runs);
    std::printf("  screencopy (Pixvane)   %7.2f ms\n", median(ours));
    std::printf("  grim, each output      %7.2f ms\n", median(theirs));
    std::printf("  screencopy / grim = %.2f (target <= 1.2)\n", median(ours) / median(theirs));
    return 0;
}
