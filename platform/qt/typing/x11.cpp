// Typing on X11, through the X Test extension of the X server: a key event becomes the press or
// release of the X key that produces its keysym under the server's present group and locks, with
// Shift held where that takes it. A keysym the key map lacks is lent a key code that has no
// symbols, as X tools do, and the key code is given back once typing pauses. Each lent key code
// is recorded on the root window with the selection that names the run lending it, so that a
// later run gives back those of a run that ended without doing so.
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "platform/qt/typing/routes.hpp"
#include "platform/qt/typing/x11_keys.hpp"

namespace win::qt {

namespace {

// A lent key code keeps its symbol this long after its last use, so that a program that reads
// the key map only when the key arrives still finds the character there.
constexpr int give_back_after_ms = 1000;

// The root window's record of lent key codes: three numbers each, the selection owned by the
// run that lent it, the key code and the keysym lent.
constexpr char lent_keys_property[] = "_QUILLOMAR_VK_LENT_KEYS";
constexpr std::size_t record_size = 3;

// An X key and whether Shift goes with it.
struct x_key {
    KeyCode code = 0;
    bool shift = false;
};

bool without_symbols(XkbDescPtr map, KeyCode code) {
    const KeySym* symbols = XkbKeySymsPtr(map, code);
    return std::all_of(symbols, symbols + XkbKeyNumSyms(map, code),
                       [](KeySym s) { return s == NoSymbol; });
}

class x11_route final : public typing_route {
  public:
    x11_route(Display* display, int xkb_event);
    ~x11_route() override;
    x11_route(const x11_route&) = delete;
    x11_route& operator=(const x11_route&) = delete;

    bool send(std::uint32_t keysym, bool up) override;

  private:
    void read_map();
    void follow_map_changes();
    std::optional<x_key> find(KeySym symbol, const XkbStateRec& state) const;
    bool lend(KeySym symbol);
    bool holds(KeyCode code, KeySym symbol) const;
    void give_back_lent_keys();
    std::vector<long> records() const;
    void write_records(const std::vector<long>& records);
    void forget_records_of(KeyCode code, std::vector<long>& records) const;
    void give_back_keys_of_ended_runs();

    Display* display_;
    int xkb_event_;
    XkbDescPtr map_ = nullptr;       // the server's key map as last read
    KeyCode shift_ = 0;              // 0: the map has no Shift key
    std::vector<KeyCode> spares_;    // key codes without symbols, and those lent now
    std::size_t next_spare_ = 0;     // the one to lend next, round the list
    std::map<KeySym, KeyCode> lent_; // what each lent key code holds now
    std::map<KeySym, x_key> down_;   // keys now down, as they were pressed
    Window own_;                     // owns the selection naming this run
    Atom lender_;                    // that selection
    Atom records_;                   // the root window's record of lent key codes
    QTimer give_back_;
};

x11_route::x11_route(Display* display, int xkb_event)
    : display_(display), xkb_event_(xkb_event),
      own_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)),
      records_(XInternAtom(display, lent_keys_property, False)) {
    char name[64];
    std::snprintf(name, sizeof name, "_QUILLOMAR_VK_LENDER_%lx", own_);
    lender_ = XInternAtom(display, name, False);
    // The server hands out the window ids of an ended client again, so an ended run's selection
    // may be named as this one's: it is given back before this run owns the name.
    give_back_keys_of_ended_runs();
    XSetSelectionOwner(display, lender_, own_, CurrentTime);
    const unsigned changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display, XkbUseCoreKbd, changes, changes);
    read_map();
    give_back_.setSingleShot(true);
    give_back_.setInterval(give_back_after_ms);
    QObject::connect(&give_back_, &QTimer::timeout, [this] { give_back_lent_keys(); });
}

x11_route::~x11_route() {
    down_.clear();
    give_back_lent_keys();
    if (map_) XkbFreeKeyboard(map_, 0, True);
    XCloseDisplay(display_);
}

void x11_route::read_map() {
    if (map_) XkbFreeKeyboard(map_, 0, True);
    map_ = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    spares_.clear();
    shift_ = 0;
    if (!map_) return;
    // A reload of the map may have taken a lent key code for symbols of its own: it is no
    // longer this run's to give back, and the keysym is lent again when next typed.
    std::vector<long> records;
    for (auto it = lent_.begin(); it != lent_.end();) {
        if (holds(it->second, it->first)) {
            ++it;
            continue;
        }
        if (records.empty()) records = this->records();
        forget_records_of(it->second, records);
        it = lent_.erase(it);
    }
    if (!records.empty()) write_records(records);
    for (int code = map_->max_key_code; code >= map_->min_key_code; --code) {
        const auto key = static_cast<KeyCode>(code);
        const bool lent = std::any_of(lent_.begin(), lent_.end(),
                                      [key](const auto& entry) { return entry.second == key; });
        if (lent || without_symbols(map_, key)) spares_.push_back(key);
    }
    next_spare_ = 0;
    const XkbStateRec plain{};
    if (const auto shift = find(XK_Shift_L, plain)) shift_ = shift->code;
}

// Reads what came since the last key: another program (or the desktop, when a keyboard is
// plugged in) may have changed the key map, and a key looked up in the old one would be wrong.
void x11_route::follow_map_changes() {
    bool changed = false;
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            changed = true;
        } else if (event.type == xkb_event_) {
            const int kind = reinterpret_cast<const XkbEvent&>(event).any.xkb_type;
            changed = changed || kind == XkbNewKeyboardNotify || kind == XkbMapNotify;
        }
    }
    if (changed) read_map();
}

// Keys without Shift are preferred; Shift is taken only where the map has a Shift key.
std::optional<x_key> x11_route::find(KeySym symbol, const XkbStateRec& state) const {
    if (!map_) return std::nullopt;
    const unsigned locks = state.locked_mods | state.latched_mods;
    for (bool shift : {false, true}) {
        if (shift && shift_ == 0) break;
        const unsigned mods = locks | (shift ? ShiftMask : 0);
        for (int code = map_->min_key_code; code <= map_->max_key_code; ++code) {
            const auto key = static_cast<KeyCode>(code);
            const int group = group_of_key(state.group, XkbKeyNumGroups(map_, key));
            if (group < 0) continue;
            const int level = level_of(*XkbKeyKeyType(map_, key, group), mods);
            if (level < XkbKeyGroupWidth(map_, key, group) &&
                XkbKeySymEntry(map_, key, level, group) == symbol)
                return x_key{key, shift};
        }
    }
    return std::nullopt;
}

bool x11_route::holds(KeyCode code, KeySym symbol) const {
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(symbol, &lower, &upper);
    return XkbKeyNumGroups(map_, code) > 0 && XkbKeySymEntry(map_, code, 0, 0) == lower;
}

// Letters are lent with both cases, so that the server's Caps Lock acts on them as on any
// letter key and the level for the character is found as for the others.
bool x11_route::lend(KeySym symbol) {
    if (spares_.empty()) return false;
    KeySym both[2];
    XConvertCase(symbol, &both[0], &both[1]);
    bool lent = false;
    XGrabServer(display_);
    for (std::size_t tried = 0; tried < spares_.size() && !lent; ++tried) {
        const KeyCode code = spares_[next_spare_];
        next_spare_ = (next_spare_ + 1) % spares_.size();
        const bool down = std::any_of(down_.begin(), down_.end(), [code](const auto& entry) {
            return entry.second.code == code;
        });
        // Another copy of the program may have lent it since the map was read.
        int per_code = 0;
        KeySym* now = XGetKeyboardMapping(display_, code, 1, &per_code);
        const bool ours = std::any_of(lent_.begin(), lent_.end(),
                                      [code](const auto& entry) { return entry.second == code; });
        const bool empty =
            now && std::all_of(now, now + per_code, [](KeySym s) { return s == NoSymbol; });
        if (now) XFree(now);
        if (down || !(ours || empty)) continue;
        XChangeKeyboardMapping(display_, code, 2, both, 1);
        std::erase_if(lent_, [code](const auto& entry) { return entry.second == code; });
        lent_[symbol] = code;
        std::vector<long> records = this->records();
        forget_records_of(code, records);
        records.insert(records.end(),
                       {static_cast<long>(lender_), code, static_cast<long>(symbol)});
        write_records(records);
        lent = true;
    }
    XUngrabServer(display_);
    XSync(display_, False);
    if (lent) read_map();
    return lent;
}

bool x11_route::send(std::uint32_t keysym, bool up) {
    const KeySym symbol = keysym;
    if (!map_) return false;
    if (up) {
        // A key goes up as it went down, whatever the key map says now.
        const auto down = down_.find(symbol);
        if (down == down_.end()) return false;
        XTestFakeKeyEvent(display_, down->second.code, False, CurrentTime);
        if (down->second.shift) XTestFakeKeyEvent(display_, shift_, False, CurrentTime);
        down_.erase(down);
    } else {
        // The state's answer comes after every event sent before it, map changes included.
        XkbStateRec state{};
        XkbGetState(display_, XkbUseCoreKbd, &state);
        follow_map_changes();
        std::optional<x_key> x = find(symbol, state);
        if (!x && lend(symbol)) x = find(symbol, state);
        if (!x) return false;
        if (x->shift) XTestFakeKeyEvent(display_, shift_, True, CurrentTime);
        XTestFakeKeyEvent(display_, x->code, True, CurrentTime);
        down_[symbol] = *x;
    }
    XFlush(display_);
    if (!lent_.empty()) give_back_.start();
    return true;
}

void x11_route::give_back_lent_keys() {
    if (lent_.empty() || !down_.empty()) return;
    XGrabServer(display_);
    std::vector<long> records = this->records();
    for (const auto& [symbol, code] : lent_) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, code, 1, &none, 1);
        forget_records_of(code, records);
    }
    write_records(records);
    XUngrabServer(display_);
    lent_.clear();
    XSync(display_, False);
}

std::vector<long> x11_route::records() const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<long> found;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), records_, 0, 1 << 16, False,
                           XA_INTEGER, &type, &format, &count, &left, &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const long*>(data);
        found.assign(values, values + count - count % record_size);
    }
    if (data) XFree(data);
    return found;
}

void x11_route::write_records(const std::vector<long>& records) {
    const Window root = DefaultRootWindow(display_);
    if (records.empty()) {
        XDeleteProperty(display_, root, records_);
        return;
    }
    XChangeProperty(display_, root, records_, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(records.data()),
                    static_cast<int>(records.size()));
}

void x11_route::forget_records_of(KeyCode code, std::vector<long>& records) const {
    for (std::size_t i = 0; i + record_size <= records.size();) {
        if (records[i] == static_cast<long>(lender_) && records[i + 1] == code)
            records.erase(records.begin() + static_cast<long>(i),
                          records.begin() + static_cast<long>(i + record_size));
        else
            i += record_size;
    }
}

// A run that ended without giving its key codes back (it was killed) no longer owns its
// selection; a run still going does, and keeps them. A key code that holds something else by now
// was taken over and is left as it is.
void x11_route::give_back_keys_of_ended_runs() {
    XGrabServer(display_);
    const std::vector<long> found = records();
    std::vector<long> kept;
    for (std::size_t i = 0; i + record_size <= found.size(); i += record_size) {
        const auto owner = static_cast<Atom>(found[i]);
        const auto code = static_cast<KeyCode>(found[i + 1]);
        if (XGetSelectionOwner(display_, owner) != None) {
            kept.insert(kept.end(), found.begin() + static_cast<long>(i),
                        found.begin() + static_cast<long>(i + record_size));
            continue;
        }
        int per_code = 0;
        KeySym* now = XGetKeyboardMapping(display_, code, 1, &per_code);
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(static_cast<KeySym>(found[i + 2]), &lower, &upper);
        if (now && per_code > 0 && now[0] == lower) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display_, code, 1, &none, 1);
        }
        if (now) XFree(now);
    }
    if (kept.size() != found.size()) write_records(kept);
    XUngrabServer(display_);
    XSync(display_, False);
}

} // namespace

int level_of(const XkbKeyTypeRec& type, unsigned mods) {
    const unsigned relevant = mods & type.mods.mask;
    for (int i = 0; i < type.map_count; ++i) {
        const XkbKTMapEntryRec& entry = type.map[i];
        if (entry.active && entry.mods.mask == relevant) return entry.level;
    }
    return 0;
}

int group_of_key(int group, int groups) {
    return groups > 0 ? group % groups : -1;
}

std::unique_ptr<typing_route> x11_typing_route(const route_place&, std::string& why) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        why = "cannot open the X display";
        return nullptr;
    }
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, opcode = 0;
    const bool xtest = XTestQueryExtension(display, &event, &error, &major, &minor);
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!xtest || !XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) {
        why = xtest ? "the X server has no XKEYBOARD extension"
                    : "the X server has no X Test extension";
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<x11_route>(display, event);
}

} // namespace win::qt
