// Start-up time, from exec to the main window mapped on the X server, of
// programs given on the command line, run in turn on the same display:
//
//   startup_bench RUNS PROGRAM [PROGRAM...]
//
// Each run starts the program with no arguments, waits for a top-level
// window of its own to be mapped (a MapNotify on the root, seen through a
// connection of ours), then ends it with SIGTERM and waits for it. The
// programs alternate, so that both see the same machine load; the first
// round is a warm-up and is not counted. Prints each program's median and
// range in milliseconds, and each median over the first program's.
//
// Run it on a display without a window manager (the window is then mapped
// as the root's child at once): scripts/with-virtual-display starts openbox,
// so use Xvfb directly, as bench/startup/run.sh does.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(c); }
};

// Milliseconds from exec to the first MapNotify of a top-level window, or a
// negative number when none came within 30 s.
double timeOneStart(xcb_connection_t* x, const std::string& program) {
    // Drop what earlier runs left.
    while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
        std::free(e);
    }
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    double elapsed = -1;
    const int fd = xcb_get_file_descriptor(x);
    while (Clock::now() - start < std::chrono::seconds(30)) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (event == nullptr) {
            fd_set read;
            FD_ZERO(&read);
            FD_SET(fd, &read);
            timeval wait{0, 100'000};
            select(fd + 1, &read, nullptr, nullptr, &wait);
            continue;
        }
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                            !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
        std::free(event);
        if (mapped) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM [PROGRAM...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::vector<std::string> programs(argv + 2, argv + argc);
    Connection x;
    if (xcb_connection_has_error(x.c) != 0) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.c);

    std::vector<std::vector<double>> times(programs.size());
    for (int round = 0; round <= runs; ++round) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const double ms = timeOneStart(x.c, programs[p]);
            if (ms < 0) {
                std::fprintf(stderr, "%s showed no window\n", programs[p].c_str());
                return 1;
            }
            if (round > 0) {  // the first round warms the caches
                times[p].push_back(ms);
            }
            usleep(200'000);  // let the ended program's resources go
        }
    }
    const double reference = median(times[0]);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const auto [low, high] = std::minmax_element(times[p].begin(), times[p].end());
        std::printf("%-40s median %6.1f ms  (%.1f–%.1f)  %.2f ×\n", programs[p].c_str(), median(times[p]),
                    *low, *high, median(times[p]) / reference);
    }
    return 0;
}
