// kv-x-ping-probe: measures from outside how late a window's event loop
// answers, as a window manager sees it. It sends the window the window
// manager's ping (_NET_WM_PING, which Qt answers from its GUI thread's event
// loop), waits for the answer, waits the interval and pings again, until it
// is told to stop (SIGTERM or SIGINT) or the window goes.
//
//   kv-x-ping-probe WINDOW-ID [INTERVAL-MS]
//
// Prints one line: pings=N max_ms=... p99_ms=... over_50ms=N over_16ms=N
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};
bool g_windowGone = false;

int OnXError(Display*, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        g_windowGone = true;
    return 0;
}

void OnSignal(int)
{
    g_stop = true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kv-x-ping-probe WINDOW-ID [INTERVAL-MS]\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int intervalMs = argc > 2 ? std::atoi(argv[2]) : 100;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "kv-x-ping-probe: no display\n");
        return 1;
    }
    XSetErrorHandler(OnXError);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    const Window root = DefaultRootWindow(display);
    // Qt sends the answer to the root window for the clients that select its
    // structure (other programs use the substructure mask).
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);

    using Clock = std::chrono::steady_clock;
    std::vector<double> answers;
    unsigned long stamp = 1;
    while (!g_stop && !g_windowGone) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        event.xclient.data.l[1] = long(++stamp);
        event.xclient.data.l[2] = long(window);
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        const auto sent = Clock::now();
        bool answered = false;
        while (!answered && !g_stop && !g_windowGone) {
            while (XPending(display) > 0) {
                XEvent reply;
                XNextEvent(display, &reply);
                if (reply.type == ClientMessage && reply.xclient.message_type == protocols
                    && Atom(reply.xclient.data.l[0]) == ping && (unsigned long)(reply.xclient.data.l[1]) == stamp)
                    answered = true;
            }
            if (answered)
                break;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        if (!answered)
            break;
        answers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        const auto next = Clock::now() + std::chrono::milliseconds(intervalMs);
        while (!g_stop && Clock::now() < next) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 10);
            while (XPending(display) > 0) {
                XEvent other;
                XNextEvent(display, &other);
            }
        }
    }
    std::sort(answers.begin(), answers.end());
    const double maxMs = answers.empty() ? 0 : answers.back();
    const double p99 = answers.empty() ? 0 : answers[std::min(answers.size() - 1, size_t(double(answers.size()) * 0.99))];
    const long over50 = long(std::count_if(answers.begin(), answers.end(), [](double v) { return v > 50.0; }));
    const long over16 = long(std::count_if(answers.begin(), answers.end(), [](double v) { return v > 16.0; }));
    std::printf("pings=%zu max_ms=%.1f p99_ms=%.1f over_50ms=%ld over_16ms=%ld\n", answers.size(), maxMs, p99, over50,
                over16);
    XCloseDisplay(display);
    return 0;
}
