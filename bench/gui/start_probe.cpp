// Times a program's start by the X server's word rather than by polling for its window:
//
//   start_probe [--close-first] [--settle MS] PROGRAM [ARGUMENTS...]
//
// starts PROGRAM and prints, in milliseconds from just before the start, when the server
// reported the first top-level window mapped ("first=") and, with --close-first, when the next
// one was mapped after the first was sent the close request its close box would send
// ("second="). MS milliseconds after that (200 unless told) it prints the program's peak
// resident memory in KiB ("peak_kib=") and the processor time all its threads used so far in
// milliseconds ("cpu_ms="), then ends the program. Fails when no window comes within 10 s.
// Only meaningful on an X server without a window manager, where top-level windows are the
// root window's children.
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>

extern char** environ;

namespace {

double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Returns the next top-level window mapped, or None when `deadline` passed or the program
// ended first.
Window next_map(Display* display, pid_t child, double deadline) {
    const Window root = DefaultRootWindow(display);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root) return event.xmap.window;
        }
        siginfo_t ended{};
        // Only looked at: the program is reaped once, by end().
        if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == child)
            return None;
        const double left = deadline - now_ms();
        if (left <= 0) return None;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left < 50 ? left + 1 : 50));
    }
}

void send_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Threads that ended already are not counted; the programs measured keep theirs.
double cpu_ms(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (stat >> ns) total += ns / 1e6;
        }
        closedir(dir);
    }
    return total;
}

void end(pid_t child) {
    kill(child, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    bool close_first = false;
    int settle_ms = 200;
    int first_argument = 1;
    for (; first_argument < argc && argv[first_argument][0] == '-'; ++first_argument) {
        if (std::strcmp(argv[first_argument], "--close-first") == 0)
            close_first = true;
        else if (std::strcmp(argv[first_argument], "--settle") == 0 && first_argument + 1 < argc)
            settle_ms = std::atoi(argv[++first_argument]);
        else
            break;
    }
    if (first_argument >= argc) {
        std::fputs("usage: start_probe [--close-first] [--settle MS] PROGRAM [ARGUMENTS...]\n",
                   stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("start_probe: cannot open the display\n", stderr);
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = now_ms();
    pid_t child;
    if (posix_spawnp(&child, argv[first_argument], nullptr, nullptr, argv + first_argument,
                     environ) != 0) {
        std::perror("start_probe");
        return 1;
    }
    const double deadline = start + 10000;
    const Window first = next_map(display, child, deadline);
    const double first_ms = now_ms() - start;
    double second_ms = -1;
    if (first != None && close_first) {
        send_close(display, first);
        if (next_map(display, child, deadline) != None) second_ms = now_ms() - start;
    }
    const bool seen = first != None && (!close_first || second_ms >= 0);
    if (seen) {
        usleep(static_cast<useconds_t>(settle_ms) * 1000);
        std::printf("first=%.3f", first_ms);
        if (close_first) std::printf(" second=%.3f", second_ms);
        std::printf(" peak_kib=%ld cpu_ms=%.3f\n", peak_kib(child), cpu_ms(child));
    } else {
        std::fprintf(stderr, "start_probe: %s showed no %s window within 10 s\n",
                     argv[first_argument], first == None ? "first" : "second");
    }
    end(child);
    XCloseDisplay(display);
    return seen ? 0 : 1;
}
