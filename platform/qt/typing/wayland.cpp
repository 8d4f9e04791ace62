// Typing on a Wayland compositor that offers virtual keyboards (the virtual keyboard protocol):
// the keys go to the seat's focused client as those of a keyboard of the program's own, whose
// keymap holds every keysym typed, each on a key of its own at its first level, so that no
// modifier is needed for a character and none of the desktop's layout is borrowed. Control,
// Alt, Super and Shift are keys of it too, held around a key with the modifiers they stand for. The
// keyboard's windows stay on XWayland; only the typing goes this way. Built as a module of its own,
// loaded once the keyboard's window is drawn, so that the Wayland libraries are not loaded at every
// start.
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qt/typing/route.hpp"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace win::qt {

namespace {

// Key codes as the keymap numbers them; the protocol sends evdev codes, 8 below.
constexpr std::uint32_t first_code = 9, last_code = 255, evdev_offset = 8;

std::uint32_t milliseconds_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// The modifier keys, each with the modifier it holds: the real modifiers of every keymap, by
// their masks in the order xkbcommon numbers them (Shift, Lock, Control, Mod1 ... Mod5).
struct modifier_key {
    xkb_keysym_t keysym;
    const char* modifier;
    std::uint32_t mask;
};
constexpr modifier_key modifier_keys[] = {
    {XKB_KEY_Shift_L, "Shift", 0x01},
    {XKB_KEY_Control_L, "Control", 0x04},
    {XKB_KEY_Alt_L, "Mod1", 0x08},
    {XKB_KEY_Super_L, "Mod4", 0x40},
};

const modifier_key* modifier_of(xkb_keysym_t keysym) {
    for (const modifier_key& m : modifier_keys)
        if (m.keysym == keysym) return &m;
    return nullptr;
}

// The keysyms every run can type without a change of keymap: the keys of control, the
// modifiers, the navigation, arrow and function keys, and the Latin-1 characters, which cover
// the default layout and the whole PC keyboard.
std::vector<xkb_keysym_t> first_keysyms() {
    std::vector<xkb_keysym_t> keysyms = {
        XKB_KEY_BackSpace, XKB_KEY_Tab,  XKB_KEY_Return, XKB_KEY_Escape, XKB_KEY_Delete,
        XKB_KEY_Insert,    XKB_KEY_Home, XKB_KEY_End,    XKB_KEY_Prior,  XKB_KEY_Next,
        XKB_KEY_Left,      XKB_KEY_Up,   XKB_KEY_Right,  XKB_KEY_Down,   XKB_KEY_Menu};
    for (const modifier_key& m : modifier_keys) keysyms.push_back(m.keysym);
    for (xkb_keysym_t f = XKB_KEY_F1; f <= XKB_KEY_F12; ++f) keysyms.push_back(f);
    for (xkb_keysym_t c = 0x20; c <= 0x7E; ++c) keysyms.push_back(c);
    for (xkb_keysym_t c = 0xA0; c <= 0xFF; ++c) keysyms.push_back(c);
    return keysyms;
}

// Returns the text of a keymap with one key for each of `keysyms`, in order from first_code.
// Beside them it holds no more than XWayland needs: X's four standard key types (without the
// keypad's, the X programs' own reading of the keymap fails) and the basic compatibility
// interpretations (without them XWayland keeps the keymap it had, and its programs receive
// other keys). The compositor hands the keymap to every client each time a key of this keyboard
// follows one of another (the desktop's own, say), and each client then reads it anew while it
// holds the key: with the "complete" types and interpretations that took three times as long.
std::string keymap_text(const std::vector<xkb_keysym_t>& keysyms) {
    std::string keycodes, symbols;
    char name[64];
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        const auto code = first_code + static_cast<std::uint32_t>(i);
        keycodes += "<K" + std::to_string(code) + "> = " + std::to_string(code) + ";\n";
        xkb_keysym_get_name(keysyms[i], name, sizeof name);
        symbols += "key <K" + std::to_string(code) + "> { [ " + name + " ] };\n";
        if (const modifier_key* m = modifier_of(keysyms[i]))
            symbols += std::string("modifier_map ") + m->modifier + " { <K" + std::to_string(code) +
                       "> };\n";
    }
    return "xkb_keymap {\n"
           "xkb_keycodes \"quillomar-vk\" { minimum = 8; maximum = 255;\n" +
           keycodes +
           "};\n"
           "xkb_types \"quillomar-vk\" { include \"basic\" include \"numpad\" };\n"
           "xkb_compatibility \"quillomar-vk\" { include \"basic\" };\n"
           "xkb_symbols \"quillomar-vk\" {\n" +
           symbols + "};\n};\n";
}

class wayland_route final : public typing_route {
  public:
    // Takes over `display`; `keyboard` is its virtual keyboard.
    wayland_route(wl_display* display, zwp_virtual_keyboard_v1* keyboard)
        : display_(display), keyboard_(keyboard), keysyms_(first_keysyms()) {}

    ~wayland_route() override {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }

    wayland_route(const wayland_route&) = delete;
    wayland_route& operator=(const wayland_route&) = delete;

    // Returns false when the compositor did not take the keymap.
    bool give_keymap() {
        const std::string text = keymap_text(keysyms_);
        const int file = memfd_create("quillomar-vk-keymap", MFD_CLOEXEC);
        if (file < 0) return false;
        const auto size = text.size() + 1; // with its terminating NUL, as the format asks
        const bool written = ::write(file, text.c_str(), size) == static_cast<ssize_t>(size);
        if (written) {
            zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file,
                                           static_cast<std::uint32_t>(size));
            // Nothing is latched or locked on this keyboard: each keysym is at the first level
            // of its key. Held are only the modifiers pressed around a key, which a new keymap
            // (lent between them) keeps.
            zwp_virtual_keyboard_v1_modifiers(keyboard_, depressed_, 0, 0, 0);
        }
        ::close(file);
        // A key sent before the compositor has handled a new keymap reaches the focused client
        // only as one already held.
        return written && wl_display_roundtrip(display_) >= 0;
    }

    bool send(std::uint32_t keysym, bool up) override {
        std::size_t index = 0;
        while (index < keysyms_.size() && keysyms_[index] != keysym) ++index;
        if (index == keysyms_.size()) {
            if (up || first_code + index > last_code) return false;
            keysyms_.push_back(keysym);
            if (!give_keymap()) return false;
        }
        zwp_virtual_keyboard_v1_key(keyboard_, milliseconds_now(),
                                    first_code + static_cast<std::uint32_t>(index) - evdev_offset,
                                    up ? WL_KEYBOARD_KEY_STATE_RELEASED
                                       : WL_KEYBOARD_KEY_STATE_PRESSED);
        // The compositor hands a client the modifiers as this keyboard says they stand, not as
        // its keys would set them.
        if (const modifier_key* m = modifier_of(keysym)) {
            depressed_ = up ? depressed_ & ~m->mask : depressed_ | m->mask;
            zwp_virtual_keyboard_v1_modifiers(keyboard_, depressed_, 0, 0, 0);
        }
        return wl_display_flush(display_) >= 0;
    }

  private:
    wl_display* display_;
    zwp_virtual_keyboard_v1* keyboard_;
    std::vector<xkb_keysym_t> keysyms_; // the keymap's, the first on first_code
    std::uint32_t depressed_ = 0;       // the modifiers held now, by their masks
};

// What the compositor announces that the route needs: the first seat, and the maker of virtual
// keyboards.
struct globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
    auto* found = static_cast<globals*>(data);
    if (!found->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        found->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!found->manager &&
             std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        found->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void withdrawn(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener registry_listener = {announced, withdrawn};

} // namespace

} // namespace win::qt

// The module's one entry: a route typing through the compositor that WAYLAND_DISPLAY names, or
// null after saying why in `why`.
extern "C" [[gnu::visibility("default")]] win::qt::typing_route*
quillomar_vk_wayland_route(std::string* why) {
    using namespace win::qt;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        *why = "cannot connect to the Wayland compositor";
        return nullptr;
    }
    globals found;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &found);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    if (!found.seat || !found.manager) {
        *why = found.seat ? "the compositor offers no virtual keyboards"
                          : "the compositor has no seat";
        if (found.seat) wl_seat_destroy(found.seat);
        if (found.manager) zwp_virtual_keyboard_manager_v1_destroy(found.manager);
        wl_display_disconnect(display);
        return nullptr;
    }
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(found.manager, found.seat);
    zwp_virtual_keyboard_manager_v1_destroy(found.manager);
    wl_seat_destroy(found.seat);
    auto* route = new wayland_route(display, keyboard);
    if (!route->give_keymap()) {
        *why = "the compositor refused a virtual keyboard";
        delete route;
        return nullptr;
    }
    return route;
}
