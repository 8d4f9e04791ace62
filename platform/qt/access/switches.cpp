/*
 * Takes the switch keys from the X server and turns their raw events into one call per press and
 * one per release. The constructor resolves each keysym name to key codes, grabs every code on the
 * root window and then installs the object as a native event filter. From there
 * nativeEventFilter() matches events by key code against keys_, whose held flags tell a new press
 * from a repeat. modifiers_ has to be filled before the first grab, and the destructor walks the
 * same two lists to give the grabs back.
 */
#include "platform/qt/access/switches.hpp"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/qt/x11.hpp"

namespace win::qt::access {
namespace {

// The root of the server's first screen; grabbing and ungrabbing both ask here, so they name the
// same window.
xcb_window_t root_of(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Returns the key codes that give `keysym` on the server's keyboard.
std::vector<std::uint8_t> codes_of(xcb_connection_t* c, xcb_keysym_t keysym) {
    std::vector<std::uint8_t> codes;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends count, hence the + 1: key codes 8 to 255 make 248, which still fits the request's
    // 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto map = owned(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    if (!map) return codes;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    // The reply is one flat array with `per` keysyms for each code in turn: with a lowest code of
    // 8 and 7 per code, syms[210] is the first keysym of key code 38.
    for (int code = 0; code < count; ++code)
        for (int i = 0; i < per; ++i)
            if (syms[code * per + i] == keysym) {
                codes.push_back(static_cast<std::uint8_t>(setup->min_keycode + code));
                // A key may carry the keysym in several columns; its code is still returned once.
                break;
            }
    return codes;
}

// Returns the modifier bit Num Lock sets, 0 when no key is Num Lock.
std::uint16_t num_lock_mask(xcb_connection_t* c) {
    const std::vector<std::uint8_t> num_lock = codes_of(c, XK_Num_Lock);
    const auto map = owned(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    std::uint16_t mask = 0;
    // Eight rows, one per modifier, and the row number is the bit: a Num Lock code in row 4 gives
    // 0x10. Unused places in a row are 0, so code 0 never counts as a match.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < map->keycodes_per_modifier; ++i)
            for (std::uint8_t code : num_lock)
                if (code != 0 && codes[modifier * map->keycodes_per_modifier + i] == code)
                    mask = static_cast<std::uint16_t>(1u << modifier);
    return mask;
}

// A Wayland session hands this X11 program the keys only while an X11 window has the focus.
bool wayland_session() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type && std::string_view(type) == "wayland") || (display && *display);
}

} // namespace

switch_keys::switch_keys(const std::string& select, const std::string& step,
                         std::function<void(int, std::uint32_t)> pressed,
                         std::function<void(int)> released)
    : pressed_(std::move(pressed)), released_(std::move(released)) {
    xcb_connection_t* c = x11_connection();
    // Without an X11 connection no key is grabbed and no filter installed, so neither callback is
    // ever called.
    if (!c) return;
    const std::uint16_t num = num_lock_mask(c);
    // A passive grab fires only on exactly its modifier state, so each lock state needs its own.
    // With Num Lock on 0x10 these are 0, 0x02, 0x10 and 0x12.
    modifiers_ = {0, XCB_MOD_MASK_LOCK, num, static_cast<std::uint16_t>(num | XCB_MOD_MASK_LOCK)};
    // With no Num Lock bit the last two would repeat the first two.
    if (num == 0) modifiers_.resize(2);
    grab(select, 0);
    if (!step.empty()) grab(step, 1);
    qApp->installNativeEventFilter(this);
    if (wayland_session())
        std::fputs("quillomar-vk: on this Wayland session the switch key reaches the keyboard"
                   " only while one of its windows or another X11 program has the focus; the"
                   " mouse switch always works\n",
                   stderr);
}

switch_keys::~switch_keys() {
    xcb_connection_t* c = x11_connection();
    if (!c) return;
    for (const key& k : keys_)
        for (std::uint16_t modifiers : modifiers_) xcb_ungrab_key(c, k.code, root_of(c), modifiers);
    // Ungrabbing waits for no reply, so the buffered requests must be pushed out here.
    xcb_flush(c);
}

void switch_keys::grab(const std::string& name, int which) {
    xcb_connection_t* c = x11_connection();
    const std::vector<std::uint8_t> codes = codes_of(c, XStringToKeysym(name.c_str()));
    const std::size_t before = keys_.size();
    for (std::uint8_t code : codes) {
        bool ours = true;
        for (std::uint16_t modifiers : modifiers_) {
            // Waiting for the server's answer to each grab brings a refusal back here, instead of
            // as an error event later.
            xcb_generic_error_t* error = xcb_request_check(
                c, xcb_grab_key_checked(c, 0, root_of(c), modifiers, code, XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC));
            ours = ours && !error;
            std::free(error);
        }
        if (ours) keys_.push_back({which, code});
    }
    // Compares sizes because keys_ may already hold the other switch's keys.
    if (keys_.size() == before)
        std::fprintf(stderr,
                     "quillomar-vk: the switch key %s cannot be had (%s): scanning goes on with"
                     " the mouse switch, any mouse button on a window of the keyboard\n",
                     name.c_str(), codes.empty() ? "no key gives it" : "another program holds it");
}

// Asks the server: its answer follows every key event before it.
bool switch_keys::down_now(std::uint8_t code) const {
    xcb_connection_t* c = x11_connection();
    const auto keys = owned(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    // The keymap is one bit per key code: code 38 is bit 6 of byte 4. A failed query reads as up.
    return keys && (keys->keys[code / 8] & (1u << (code % 8))) != 0;
}

bool switch_keys::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client; without it 0x82 is 2, a key press.
    const int kind = event->response_type & ~0x80;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    // Key releases share the layout of presses, so one cast serves both.
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    for (key& k : keys_) {
        if (k.code != press->detail) continue;
        if (kind == XCB_KEY_PRESS) {
            if (!k.held) pressed_(k.which, press->time);
            k.held = true;
        } else if (k.held && !down_now(k.code)) {
            // A held key's repeats come as a release and a press at once, and the key stays
            // down at the server, which keeps its grab.
            k.held = false;
            released_(k.which);
        }
        // Repeats are swallowed too, so Qt never sees a switch key.
        return true;
    }
    return false;
}

} // namespace win::qt::access
