#include "platform/qt/typing.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

namespace win::qt {

namespace {

// A borrowed key code keeps its symbol this long after its last use, so that a program that
// reads the key map only when the key arrives still finds the character there.
constexpr int give_back_after_ms = 1000;

KeySym keysym_of(const KEYBDINPUT& key) {
    if (key.dwFlags & KEYEVENTF_UNICODE) {
        const KeySym c = key.wScan;
        // Latin-1 characters have keysyms of their own number; every other one has its Unicode
        // keysym.
        if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
        return c < 0x20 ? NoSymbol : 0x01000000 | c;
    }
    switch (key.wVk) {
    case VK_BACK:
        return XK_BackSpace;
    case VK_TAB:
        return XK_Tab;
    case VK_RETURN:
        return XK_Return;
    case VK_ESCAPE:
        return XK_Escape;
    case VK_SPACE:
        return XK_space;
    default:
        return NoSymbol;
    }
}

} // namespace

struct typist::x_connection {
    Display* display = nullptr;
    KeyCode shift = 0;
    std::vector<KeyCode> spares;            // key codes without any symbol, to lend
    std::size_t next_spare = 0;             // the one to lend next, round the list
    std::map<KeySym, KeyCode> lent;         // what each lent key code holds now
    std::map<KeySym, bool> shifted_presses; // keys now down, and whether Shift went with them

    // The key code and level (false: plain, true: shifted) that produce `symbol` in the first
    // group, lending a spare key code when none does; false when there is none to lend.
    bool find(KeySym symbol, KeyCode& code, bool& shifted) {
        if (const auto it = lent.find(symbol); it != lent.end()) {
            code = it->second;
            shifted = false;
            return true;
        }
        code = XKeysymToKeycode(display, symbol);
        if (code != 0) {
            for (int level : {0, 1}) {
                if (XkbKeycodeToKeysym(display, code, 0, level) == symbol) {
                    shifted = level == 1;
                    return true;
                }
            }
        }
        if (spares.empty()) return false;
        code = spares[next_spare];
        next_spare = (next_spare + 1) % spares.size();
        std::erase_if(lent, [code](const auto& entry) { return entry.second == code; });
        KeySym both[] = {symbol, symbol};
        XChangeKeyboardMapping(display, code, 2, both, 1);
        XSync(display, False);
        lent[symbol] = code;
        shifted = false;
        return true;
    }

    void find_spares() {
        int first = 0, last = 0, per_code = 0;
        XDisplayKeycodes(display, &first, &last);
        KeySym* map =
            XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_code);
        if (!map) return;
        for (int code = last; code >= first; --code) {
            const KeySym* symbols = map + (code - first) * per_code;
            if (std::all_of(symbols, symbols + per_code, [](KeySym s) { return s == NoSymbol; }))
                spares.push_back(static_cast<KeyCode>(code));
        }
        XFree(map);
    }
};

typist::typist() {
    give_back_.setSingleShot(true);
    give_back_.setInterval(give_back_after_ms);
    QObject::connect(&give_back_, &QTimer::timeout, [this] { give_back_lent_keys(); });
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display) return;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    x_ = std::make_unique<x_connection>();
    x_->display = display;
    x_->shift = XKeysymToKeycode(display, XK_Shift_L);
    x_->find_spares();
}

typist::~typist() {
    if (!x_) return;
    give_back_lent_keys();
    XCloseDisplay(x_->display);
}

bool typist::send(const KEYBDINPUT& key) {
    const KeySym symbol = keysym_of(key);
    KeyCode code = 0;
    bool shifted = false;
    if (!x_ || symbol == NoSymbol || !x_->find(symbol, code, shifted)) return false;
    Display* display = x_->display;
    if (key.dwFlags & KEYEVENTF_KEYUP) {
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        const auto down = x_->shifted_presses.find(symbol);
        if (down != x_->shifted_presses.end() && down->second)
            XTestFakeKeyEvent(display, x_->shift, False, CurrentTime);
        if (down != x_->shifted_presses.end()) x_->shifted_presses.erase(down);
    } else {
        shifted = shifted && x_->shift != 0;
        if (shifted) XTestFakeKeyEvent(display, x_->shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        x_->shifted_presses[symbol] = shifted;
    }
    XFlush(display);
    if (!x_->lent.empty()) give_back_.start();
    return true;
}

void typist::give_back_lent_keys() {
    if (!x_ || x_->lent.empty() || !x_->shifted_presses.empty()) return;
    for (const auto& [symbol, code] : x_->lent) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(x_->display, code, 1, &none, 1);
    }
    x_->lent.clear();
    XSync(x_->display, False);
}

} // namespace win::qt
