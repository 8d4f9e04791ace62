// Times how soon a program draws its window again after each step of a resize, by the X
// server's word:
//
//   resize_probe WINDOW WIDTH HEIGHT STEPS
//
// sizes the top-level WINDOW (an id as xdotool prints it) from its size to WIDTH x HEIGHT in
// STEPS even steps and back again, each step once the one before was drawn, as a user's drag
// would if the program kept up with it, and prints the milliseconds from each request until the
// program had drawn the whole window at the new size ("drawn_ms=" and the times, comma-
// separated). Only meaningful on an X server without a window manager, which would make the
// request its own. A step counts as drawn once the program drew a rectangle holding the
// window's top left corner and what it drew since reaches its lower right corner: the server
// itself only ever fills in the part a window gained. The next step is asked for once the
// program has drawn nothing for 50 ms. Fails when a step is not drawn within 10 s.
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock.hpp"
#include "damage.hpp"

namespace {

using probe::damage_notify;
using probe::now_ms;
using probe::reply;

class sizer {
  public:
    sizer(xcb_connection_t* c, xcb_window_t window, int damage_event)
        : c_(c), window_(window), damage_event_(damage_event) {}

    // Returns the milliseconds until the window was drawn at `width` x `height`, or -1 when it
    // was not within 10 s.
    double size(std::uint16_t width, std::uint16_t height) {
        const std::uint32_t values[] = {width, height};
        const double asked = now_ms();
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(c_);
        bool sized = false, from_corner = false;
        int right = 0, bottom = 0;
        while (now_ms() - asked < 10000) {
            pollfd ready{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&ready, 1, 50);
            while (reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
                const int type = event->response_type & 0x7f;
                if (type == XCB_CONFIGURE_NOTIFY) {
                    const auto* moved =
                        reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
                    sized = moved->window == window_ && moved->width == width &&
                            moved->height == height;
                } else if (type == damage_event_ && sized) {
                    const xcb_rectangle_t& area =
                        reinterpret_cast<const damage_notify*>(event.get())->area;
                    if (area.x == 0 && area.y == 0) from_corner = true;
                    if (!from_corner) continue;
                    right = std::max(right, area.x + area.width);
                    bottom = std::max(bottom, area.y + area.height);
                    if (right >= width && bottom >= height) {
                        const double drawn = now_ms() - asked;
                        settle();
                        return drawn;
                    }
                }
            }
            if (xcb_connection_has_error(c_)) break;
        }
        return -1;
    }

  private:
    // Waits until the program has drawn nothing for 50 ms, so that nothing it draws for this
    // step is taken for drawing of the next.
    void settle() {
        double quiet_since = now_ms();
        while (now_ms() - quiet_since < 50 && !xcb_connection_has_error(c_)) {
            pollfd ready{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&ready, 1, 10);
            while (reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)})
                if ((event->response_type & 0x7f) == damage_event_) quiet_since = now_ms();
        }
    }

    xcb_connection_t* c_;
    xcb_window_t window_;
    int damage_event_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: resize_probe WINDOW WIDTH HEIGHT STEPS\n", stderr);
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const int steps = std::max(1, std::atoi(argv[4]));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("resize_probe: cannot open the display\n", stderr);
        return 1;
    }
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    const int damage_event = probe::watch_drawing(c, window);
    reply<xcb_get_geometry_reply_t> start{
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)};
    if (damage_event < 0 || !start) {
        std::fputs("resize_probe: no such window, or the display has no DAMAGE extension\n",
                   stderr);
        return 1;
    }
    sizer resize(c, window, damage_event);
    std::vector<double> times;
    for (int round = 0; round < 2; ++round) {
        for (int step = 1; step <= steps; ++step) {
            const int k = round == 0 ? step : steps - step;
            const auto w =
                static_cast<std::uint16_t>(start->width + (width - start->width) * k / steps);
            const auto h =
                static_cast<std::uint16_t>(start->height + (height - start->height) * k / steps);
            const double ms = resize.size(w, h);
            if (ms < 0) {
                std::fprintf(stderr, "resize_probe: not drawn at %dx%d within 10 s\n", w, h);
                return 1;
            }
            times.push_back(ms);
        }
    }
    std::string out = "drawn_ms=";
    for (std::size_t i = 0; i < times.size(); ++i) out += (i ? "," : "") + std::to_string(times[i]);
    std::puts(out.c_str());
    xcb_disconnect(c);
    return 0;
}
