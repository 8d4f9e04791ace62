// Control, Alt and Super as people with one finger use them (a click latches, a second locks, a
// third releases), and keys sent to the program with the input focus with the modifiers that
// stand pressed just around them, so that no key is ever left held between two clicks.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "platform/rtl/cp1252.hpp"
#include "platform/win/win.hpp"
#include "vk/vk.hpp"

using namespace win;

namespace vk {
namespace {

constexpr std::uint32_t keysym_shift = 0xFFE1; // Shift_L

// The modifiers in the order they go down before a key; they go up in reverse after it.
constexpr modifier held_order[] = {modifier::control, modifier::alt, modifier::super};

// The keysyms of the fixed set's keys that are sent as keys, not as what they compose.
struct fixed_keysym {
    std::int16_t id;
    std::uint32_t keysym;
};
constexpr fixed_keysym fixed_keysyms[] = {
    {id_enter, 0xFF0D},  // Return
    {id_tab, 0xFF09},    // Tab
    {id_bckspc, 0xFF08}, // BackSpace
    {74, 0x20},          // space
};

// The rules of a modifier: rows of (stand, event, whether a key went with it) to what follows.
struct latch_rule {
    latch now;
    latch_event event;
    bool used;
    latch_step step;
};
constexpr latch_rule latch_rules[] = {
    {latch::idle, latch_event::click, false, {latch::latched, false}},
    {latch::idle, latch_event::click, true, {latch::latched, false}},
    {latch::latched, latch_event::click, false, {latch::locked, false}},
    {latch::latched, latch_event::click, true, {latch::locked, false}},
    // Released with nothing sent, it sends itself: Super alone opens many desktops' menu.
    {latch::locked, latch_event::click, false, {latch::idle, true}},
    {latch::locked, latch_event::click, true, {latch::idle, false}},
    {latch::idle, latch_event::key_sent, false, {latch::idle, false}},
    {latch::idle, latch_event::key_sent, true, {latch::idle, false}},
    {latch::latched, latch_event::key_sent, false, {latch::idle, false}},
    {latch::latched, latch_event::key_sent, true, {latch::idle, false}},
    {latch::locked, latch_event::key_sent, false, {latch::locked, false}},
    {latch::locked, latch_event::key_sent, true, {latch::locked, false}},
};

std::size_t slot(modifier m) {
    return static_cast<std::size_t>(m);
}

std::uint32_t keysym_of(modifier m) {
    switch (m) {
    case modifier::control:
        return 0xFFE3; // Control_L
    case modifier::alt:
        return 0xFFE9; // Alt_L
    case modifier::super:
        return 0xFFEB; // Super_L
    case modifier::none:
        break;
    }
    return 0;
}

// Whether Control, Alt or Super acts on the next key.
bool modifiers_stand() {
    const state& s = app();
    return std::any_of(std::begin(held_order), std::end(held_order),
                       [&s](modifier m) { return s.modifiers[slot(m)] != latch::idle; });
}

void add_key(std::vector<INPUT>& events, std::uint32_t keysym, bool up) {
    INPUT event{};
    event.ki.dwFlags = KEYEVENTF_KEYSYM | (up ? KEYEVENTF_KEYUP : 0);
    event.ki.keysym = keysym;
    events.push_back(event);
}

void send(const std::vector<INPUT>& events) {
    if (app().type_into_focus)
        SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

// Whether key `id` is held down by the user now, as while it repeats: the modifiers latched for
// it then go with each repeat, and are released with the key's last.
bool held_down(std::int16_t id) {
    return (SendMessage(GetDlgItem(keyboard(), id), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
}

// Sends `keysym` pressed and released with the standing modifiers, and an armed Shift, down
// just before it and up right after it; then the latched ones are released, unless key `id`
// that sent it is still held.
void send_modified(std::int16_t id, std::uint32_t keysym) {
    state& s = app();
    std::vector<modifier> down;
    for (modifier m : held_order)
        if (s.modifiers[slot(m)] != latch::idle) down.push_back(m);
    std::vector<INPUT> events;
    for (modifier m : down) add_key(events, keysym_of(m), false);
    // The command Shift acts on sees it counted down to 1.
    const bool shifted = s.shift == 1;
    if (shifted) add_key(events, keysym_shift, false);
    add_key(events, keysym, false);
    add_key(events, keysym, true);
    if (shifted) add_key(events, keysym_shift, true);
    for (auto m = down.rbegin(); m != down.rend(); ++m) add_key(events, keysym_of(*m), true);
    send(events);
    if (held_down(id)) return;
    for (modifier m : down) {
        const latch_step step = next_latch(s.modifiers[slot(m)], true, latch_event::key_sent);
        s.modifiers[slot(m)] = step.next;
        s.modifier_used[slot(m)] = true;
    }
}

void modifier_click(modifier m) {
    state& s = app();
    const std::size_t i = slot(m);
    const latch_step step = next_latch(s.modifiers[i], s.modifier_used[i], latch_event::click);
    if (step.tap) {
        std::vector<INPUT> events;
        add_key(events, keysym_of(m), false);
        add_key(events, keysym_of(m), true);
        send(events);
    }
    if (s.modifiers[i] == latch::idle) s.modifier_used[i] = false;
    s.modifiers[i] = step.next;
}

// The keysym a key of the fixed set is sent as under Control, Alt or Super: its plain output's
// character (Shift goes with it as a modifier of its own), or the key it is; 0 for none.
std::uint32_t fixed_keysym_of(std::int16_t id) {
    for (const fixed_keysym& f : fixed_keysyms)
        if (f.id == id) return f.keysym;
    const key_output* out = output_of(id);
    if (!out || out->plain.empty()) return 0;
    const std::string utf8 = rtl::cp1252_to_utf8(out->plain.substr(0, 1));
    const auto unit = [&utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    std::uint32_t c = unit(0);
    if (utf8.size() == 2) c = (unit(0) & 0x1Fu) << 6 | (unit(1) & 0x3Fu);
    if (utf8.size() == 3) c = (unit(0) & 0x0Fu) << 12 | (unit(1) & 0x3Fu) << 6 | (unit(2) & 0x3Fu);
    return c <= 0xFF ? c : 0x01000000 | c;
}

} // namespace

latch_step next_latch(latch now, bool used, latch_event event) {
    for (const latch_rule& rule : latch_rules)
        if (rule.now == now && rule.event == event && rule.used == used) return rule.step;
    return {now, false};
}

std::string composed_by(std::uint32_t keysym) {
    std::uint32_t c = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        c = keysym;
    else if (keysym >= 0x01000020 && keysym <= 0x0110FFFF)
        c = keysym & 0x00FFFFFF;
    if (c == 0 || (c >= 0x7F && c < 0xA0)) return {};
    std::string utf8;
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | c >> 6);
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | c >> 12);
        utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        return {};
    }
    const std::string cp1252 = rtl::utf8_to_cp1252(utf8, rtl::cp1252_substitute);
    return cp1252.find(rtl::cp1252_substitute) == std::string::npos ? cp1252 : std::string();
}

bool is_modifier_key(std::int16_t id) {
    const extra_key* key = extra_of(id);
    return key && key->mod != modifier::none;
}

bool modified_key_command(std::int16_t id) {
    if (const extra_key* key = extra_of(id)) {
        if (key->mod != modifier::none) {
            modifier_click(key->mod);
        } else {
            const std::string composed = composed_by(key->keysym);
            const bool plain = !modifiers_stand() && !composed.empty();
            send_modified(id, key->keysym);
            if (plain) {
                print_char(composed, composed, 0);
                return true;
            }
        }
        click();
        return true;
    }
    if (!modifiers_stand()) return false;
    const std::uint32_t keysym = fixed_keysym_of(id);
    if (keysym == 0) return false;
    send_modified(id, keysym);
    click();
    return true;
}

void show_modifiers() {
    const state& s = app();
    for (std::size_t i = 0; i < s.extra.keys.size(); ++i) {
        const modifier m = s.extra.keys[i].mod;
        if (m == modifier::none) continue;
        const latch stand = s.modifiers[slot(m)];
        const LRESULT check = stand == latch::latched  ? BST_LATCHED
                              : stand == latch::locked ? BST_LOCKED
                                                       : BST_UNCHECKED;
        SendMessage(GetDlgItem(keyboard(), first_extra_id + static_cast<int>(i)), BM_SETCHECK,
                    static_cast<WPARAM>(check), 0);
    }
}

} // namespace vk
