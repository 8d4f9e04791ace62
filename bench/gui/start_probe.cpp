// Times a program's start by the X server's word rather than by polling for its window:
//
//   start_probe [--close-first] [--settle MS | --alarm-when-drawn] PROGRAM [ARGUMENTS...]
//
// starts PROGRAM and prints, in milliseconds from just before the start, when the server
// reported the first top-level window mapped ("first=") and when something was first drawn into
// it ("first_paint="); with --close-first also when the next one was mapped after the first was
// sent the close request its close box would send ("second=", "second_paint="). MS milliseconds
// after that (200 unless told) it prints the program's peak resident memory in KiB
// ("peak_kib=") and the processor time all its threads used so far in milliseconds ("cpu_ms="),
// then ends the program. With --alarm-when-drawn it sends the program SIGALRM as soon as the
// window waited for is drawn, whose default action ends it, and prints the times alone once it
// has ended: a profiler the program runs under (callgrind) then writes what it counted up to the
// first picture; a minute is given to each window then, for the profiler's slowness. Fails
// when no window comes, or is not drawn, within 10 s. Only
// meaningful on an X server without a window manager, where top-level windows are the root
// window's children. Drawing is seen through the DAMAGE extension on the root window, which
// reports what is drawn into any window on it. When a window is moved the server copies its
// pixels along, which is reported as drawing where they land and is not counted, so a window
// first mapped small and then placed and sized (as the keyboard window is) counts as drawn once
// the program draws it there.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "clock.hpp"
#include "damage.hpp"

extern char** environ;

namespace {

using probe::damage_notify;
using probe::now_ms;
using probe::reply;
using probe::watch_drawing;

struct shown_window {
    xcb_window_t id = XCB_WINDOW_NONE;
    double mapped = -1, painted = -1;
};

class watcher {
  public:
    // Set up before the start, so that the program's first requests are already watched.
    explicit watcher(xcb_connection_t* c)
        : c_(c), root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
        damage_event_ = watch_drawing(c, root_);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    bool can_see_drawing() const { return damage_event_ >= 0; }

    void started(pid_t child, double start) {
        child_ = child;
        start_ = start;
    }

    // Waits for the next top-level window to be mapped and drawn into; returns it with an id
    // of none when `deadline` passed or the program ended first.
    shown_window next(double deadline) {
        shown_window w;
        while (w.painted < 0) {
            if (!wait(deadline)) return {};
            while (reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
                const int type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto* made =
                        reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
                    if (made->parent == root_)
                        places_[made->window] = {made->x, made->y, made->width, made->height};
                } else if (type == XCB_CONFIGURE_NOTIFY) {
                    const auto* moved =
                        reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
                    if (moved->event != root_) continue;
                    xcb_rectangle_t& place = places_[moved->window];
                    if (moved->window == w.id && (moved->x != place.x || moved->y != place.y))
                        copied_ = {moved->x, moved->y, place.width, place.height};
                    place = {moved->x, moved->y, moved->width, moved->height};
                } else if (type == XCB_MAP_NOTIFY && w.id == XCB_WINDOW_NONE) {
                    const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
                    if (map->event != root_) continue;
                    w.id = map->window;
                    w.mapped = now_ms() - start_;
                    copied_ = {};
                } else if (type == damage_event_ && w.id != XCB_WINDOW_NONE) {
                    const xcb_rectangle_t& area =
                        reinterpret_cast<const damage_notify*>(event.get())->area;
                    if (same(area, copied_)) {
                        copied_ = {};
                    } else if (inside(area, places_[w.id])) {
                        w.painted = now_ms() - start_;
                        break;
                    }
                }
            }
        }
        return w;
    }

    void send_close(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.format = 32;
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&event));
        xcb_flush(c_);
    }

  private:
    // Returns false when `deadline` passed or the program ended.
    bool wait(double deadline) {
        xcb_flush(c_);
        if (xcb_connection_has_error(c_)) return false;
        siginfo_t ended{};
        // Only looked at: the program is reaped once, by end().
        if (waitid(P_PID, static_cast<id_t>(child_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == child_)
            return false;
        const double left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd ready{xcb_get_file_descriptor(c_), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left < 50 ? left + 1 : 50));
        return true;
    }

    static bool same(const xcb_rectangle_t& a, const xcb_rectangle_t& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }

    static bool inside(const xcb_rectangle_t& r, const xcb_rectangle_t& place) {
        return r.x < place.x + place.width && place.x < r.x + r.width &&
               r.y < place.y + place.height && place.y < r.y + r.height;
    }

    xcb_atom_t atom(const char* name) {
        reply<xcb_intern_atom_reply_t> found{xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr)};
        return found ? found->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    pid_t child_ = 0;
    double start_ = 0;
    int damage_event_ = -1;
    std::map<xcb_window_t, xcb_rectangle_t> places_; // the root window's children
    xcb_rectangle_t copied_{}; // where the server copied the watched window's pixels on a move
};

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

// Returns once the program has ended of the alarm, or was ended after `seconds`.
void alarm_and_wait(pid_t child, int seconds) {
    kill(child, SIGALRM);
    for (int i = 0; i < seconds * 100; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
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
    bool alarm = false;
    int settle_ms = 200;
    int first_argument = 1;
    for (; first_argument < argc && argv[first_argument][0] == '-'; ++first_argument) {
        if (std::strcmp(argv[first_argument], "--close-first") == 0)
            close_first = true;
        else if (std::strcmp(argv[first_argument], "--settle") == 0 && first_argument + 1 < argc)
            settle_ms = std::atoi(argv[++first_argument]);
        else if (std::strcmp(argv[first_argument], "--alarm-when-drawn") == 0)
            alarm = true;
        else
            break;
    }
    if (first_argument >= argc) {
        std::fputs("usage: start_probe [--close-first] [--settle MS | --alarm-when-drawn] PROGRAM "
                   "[ARGUMENTS...]\n",
                   stderr);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("start_probe: cannot open the display\n", stderr);
        return 1;
    }
    watcher watch(c);
    if (!watch.can_see_drawing()) {
        std::fputs("start_probe: the display has no DAMAGE extension\n", stderr);
        return 1;
    }
    const double start = now_ms();
    pid_t child;
    if (posix_spawnp(&child, argv[first_argument], nullptr, nullptr, argv + first_argument,
                     environ) != 0) {
        std::perror("start_probe");
        return 1;
    }
    watch.started(child, start);
    const int seconds = alarm ? 60 : 10;
    const shown_window first = watch.next(start + seconds * 1000);
    shown_window second;
    if (first.id != XCB_WINDOW_NONE && close_first) {
        watch.send_close(first.id);
        second = watch.next(now_ms() + seconds * 1000);
    }
    const bool seen = first.id != XCB_WINDOW_NONE && (!close_first || second.id != XCB_WINDOW_NONE);
    if (seen) {
        if (alarm)
            alarm_and_wait(child, 60);
        else
            usleep(static_cast<useconds_t>(settle_ms) * 1000);
        std::printf("first=%.3f first_paint=%.3f", first.mapped, first.painted);
        if (close_first)
            std::printf(" second=%.3f second_paint=%.3f", second.mapped, second.painted);
        if (!alarm) std::printf(" peak_kib=%ld cpu_ms=%.3f", peak_kib(child), cpu_ms(child));
        std::printf("\n");
    } else {
        std::fprintf(stderr, "start_probe: %s showed and drew no %s window within %d s\n",
                     argv[first_argument], first.id == XCB_WINDOW_NONE ? "first" : "second",
                     seconds);
    }
    if (!seen || !alarm) end(child);
    xcb_disconnect(c);
    return seen ? 0 : 1;
}
